// Meaning check of a NED document tree whose expressions are in parsed form:
// unique names, expression operands and arities, references to parameters
// and loop variables, constants and message fields.
#ifndef CORVEX_NED_NEDBASICVALIDATOR_H
#define CORVEX_NED_NEDBASICVALIDATOR_H

#include <initializer_list>

#include "ned/nedvalidator.h"

/**
 * Every finding is reported on the element it concerns; element kinds
 * without meaning rules pass unchecked. Holds no state of its own.
 */
class NEDBasicValidator : public NEDValidatorBase
{
  private:
    // The child kind comes as a tag code and the key as an attribute name, so the helper is not
    // tied to one element kind. NEDElement::attribute() returns null, not an empty string, for a
    // name the kind does not have.
    void checkUniqueness(NEDElement *node, int childtag, const char *keyattr);
    // Both lists hold attribute names. For a braced argument the arrays behind them live only
    // until the call ends, so the lists must not be kept.
    void checkExpressionAttributes(NEDElement *node, std::initializer_list<const char *> attrs,
                                   std::initializer_list<const char *> required);

  public:
    using NEDValidatorBase::validateElement;

    // The overload is picked by the static type of the argument, not by the element's tag code.
    // The using declaration above keeps the base's overloads visible, which the ones declared here
    // would otherwise hide.
    void validateElement(UnknownNode *node) override;
    void validateElement(PropertyNode *node) override;
    void validateElement(PropertiesNode *node) override;
    void validateElement(FieldNode *node) override;
    void validateElement(FieldsNode *node) override;
    void validateElement(StructNode *node) override;
    void validateElement(ClassNode *node) override;
    void validateElement(MessageNode *node) override;
    void validateElement(EnumFieldNode *node) override;
    void validateElement(EnumFieldsNode *node) override;
    void validateElement(EnumNode *node) override;
    void validateElement(EnumDeclNode *node) override;
    void validateElement(MessageDeclNode *node) override;
    void validateElement(ClassDeclNode *node) override;
    void validateElement(StructDeclNode *node) override;
    void validateElement(CplusplusNode *node) override;
    // The structure check limits the type word to bool, int, real, string and time, but does not
    // compare the constant's text with that type.
    void validateElement(ConstNode *node) override;
    void validateElement(IdentNode *node) override;
    void validateElement(ParamRefNode *node) override;
    void validateElement(FunctionNode *node) override;
    // The structure check asks only for a non-empty name and at least one operand; it does not
    // relate the number of operands to the operator.
    void validateElement(OperatorNode *node) override;
    void validateElement(ExpressionNode *node) override;
    void validateElement(DisplayStringNode *node) override;
    void validateElement(LoopVarNode *node) override;
    // In a loop that passes the structure check, the loop variables stand before the connections,
    // so a walk in child order meets each variable before the connections that may use it.
    void validateElement(ForLoopNode *node) override;
    void validateElement(ConnAttrNode *node) override;
    void validateElement(ConnectionNode *node) override;
    void validateElement(ConnectionsNode *node) override;
    void validateElement(SubstmachineNode *node) override;
    void validateElement(SubstmachinesNode *node) override;
    void validateElement(GatesizeNode *node) override;
    void validateElement(GatesizesNode *node) override;
    void validateElement(SubstparamNode *node) override;
    void validateElement(SubstparamsNode *node) override;
    void validateElement(SubmoduleNode *node) override;
    void validateElement(SubmodulesNode *node) override;
    void validateElement(MachineNode *node) override;
    void validateElement(MachinesNode *node) override;
    void validateElement(GateNode *node) override;
    void validateElement(GatesNode *node) override;
    void validateElement(ParamNode *node) override;
    void validateElement(ParamsNode *node) override;
    void validateElement(CompoundModuleNode *node) override;
    void validateElement(SimpleModuleNode *node) override;
    void validateElement(NetworkNode *node) override;
    void validateElement(ChannelAttrNode *node) override;
    void validateElement(ChannelNode *node) override;
    void validateElement(ImportedFileNode *node) override;
    void validateElement(ImportNode *node) override;
    void validateElement(NedFileNode *node) override;
    void validateElement(NedFilesNode *node) override;
};

#endif
