// Common base of the NED validators: a pre-order walk over a document tree
// with one check per element kind.
#ifndef CORVEX_NED_NEDVALIDATOR_H
#define CORVEX_NED_NEDVALIDATOR_H

#include "ned/nedelements.h"

/**
 * validate() visits an element and then its children, depth first, and goes
 * on after findings: each one is reported with nedError(), and callers test
 * nedErrorsOccurred() afterwards. The overloads come in descending tag-code
 * order; validateElement(NEDElement *) dispatches on the tag code.
 */
class NEDValidatorBase
{
  public:
    // Virtual so that a validator can be deleted through a pointer to this base.
    virtual ~NEDValidatorBase() {}
    // A subclass may override the walk as a whole. An override that still wants the children
    // visited has to call this version or follow the links itself.
    virtual void validate(NEDElement *node);

    // The typed overloads are pure, so a concrete validator must define each of them, with an
    // empty body where it has nothing to check. Adding one here therefore stops validators that
    // lack it from compiling, instead of letting the new kind go unchecked. Note that a subclass
    // which declares validateElement() hides the inherited functions of that name, so a call with
    // a plain NEDElement * through the subclass type needs a using declaration or a pointer to the
    // base.
    virtual void validateElement(UnknownNode *node) = 0;
    virtual void validateElement(PropertyNode *node) = 0;
    virtual void validateElement(PropertiesNode *node) = 0;
    virtual void validateElement(FieldNode *node) = 0;
    virtual void validateElement(FieldsNode *node) = 0;
    virtual void validateElement(StructNode *node) = 0;
    virtual void validateElement(ClassNode *node) = 0;
    virtual void validateElement(MessageNode *node) = 0;
    virtual void validateElement(EnumFieldNode *node) = 0;
    virtual void validateElement(EnumFieldsNode *node) = 0;
    virtual void validateElement(EnumNode *node) = 0;
    virtual void validateElement(EnumDeclNode *node) = 0;
    virtual void validateElement(MessageDeclNode *node) = 0;
    virtual void validateElement(ClassDeclNode *node) = 0;
    virtual void validateElement(StructDeclNode *node) = 0;
    virtual void validateElement(CplusplusNode *node) = 0;
    virtual void validateElement(ConstNode *node) = 0;
    virtual void validateElement(IdentNode *node) = 0;
    virtual void validateElement(ParamRefNode *node) = 0;
    virtual void validateElement(FunctionNode *node) = 0;
    virtual void validateElement(OperatorNode *node) = 0;
    virtual void validateElement(ExpressionNode *node) = 0;
    virtual void validateElement(DisplayStringNode *node) = 0;
    virtual void validateElement(LoopVarNode *node) = 0;
    virtual void validateElement(ForLoopNode *node) = 0;
    virtual void validateElement(ConnAttrNode *node) = 0;
    virtual void validateElement(ConnectionNode *node) = 0;
    virtual void validateElement(ConnectionsNode *node) = 0;
    virtual void validateElement(SubstmachineNode *node) = 0;
    virtual void validateElement(SubstmachinesNode *node) = 0;
    virtual void validateElement(GatesizeNode *node) = 0;
    virtual void validateElement(GatesizesNode *node) = 0;
    virtual void validateElement(SubstparamNode *node) = 0;
    virtual void validateElement(SubstparamsNode *node) = 0;
    virtual void validateElement(SubmoduleNode *node) = 0;
    virtual void validateElement(SubmodulesNode *node) = 0;
    virtual void validateElement(MachineNode *node) = 0;
    virtual void validateElement(MachinesNode *node) = 0;
    virtual void validateElement(GateNode *node) = 0;
    virtual void validateElement(GatesNode *node) = 0;
    virtual void validateElement(ParamNode *node) = 0;
    virtual void validateElement(ParamsNode *node) = 0;
    virtual void validateElement(CompoundModuleNode *node) = 0;
    virtual void validateElement(SimpleModuleNode *node) = 0;
    virtual void validateElement(NetworkNode *node) = 0;
    virtual void validateElement(ChannelAttrNode *node) = 0;
    virtual void validateElement(ChannelNode *node) = 0;
    virtual void validateElement(ImportedFileNode *node) = 0;
    virtual void validateElement(ImportNode *node) = 0;
    virtual void validateElement(NedFileNode *node) = 0;
    virtual void validateElement(NedFilesNode *node) = 0;
    // The one overload with a body here. A call with a plain NEDElement * lands in it and is
    // passed on to one of the typed overloads, while a call whose argument already has an exact
    // node type goes straight to the matching check, because overload resolution prefers the exact
    // type to a conversion to the base.
    virtual void validateElement(NEDElement *node);
};

#endif
