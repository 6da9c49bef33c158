// Structure check of a NED document tree: which children, in which order,
// and which attribute values each element kind may have.
#ifndef CORVEX_NED_NEDDTDVALIDATOR_H
#define CORVEX_NED_NEDDTDVALIDATOR_H

#include <initializer_list>

#include "ned/nedvalidator.h"

/**
 * Reports at most one content finding per element (after which that
 * element's children are not looked at further) and every attribute finding,
 * each on the element being checked.
 */
class NEDDTDValidator : public NEDValidatorBase
{
  public:
    // how often a kind may occur in a content model
    enum Multiplicity { ONE, OPTIONAL, ANY, ONE_OR_MORE };
    // One step of a content model: a child kind and how often it may occur at that place. It is
    // public because the implementation also builds a shared model outside the class.
    struct ContentItem
    {
        int tagcode;
        Multiplicity mult;
    };

  private:
    // Items must follow the order in which the children may appear. Matching is greedy and does
    // not go back, so two neighbouring items of the same kind would not share out its children as
    // a backtracking matcher might.
    void checkSequence(NEDElement *node, std::initializer_list<ContentItem> items);
    // For kinds that may come in any order; the multiplicity applies to the whole set of kinds,
    // not to each one.
    void checkChoice(NEDElement *node, std::initializer_list<int> tagcodes, Multiplicity mult);
    void checkEmpty(NEDElement *node);
    // Attributes are given by name in these helpers, and a name the element kind lacks reads as
    // empty, so a misspelled one here shows up as a finding on each element of that kind.
    void checkRequired(NEDElement *node, const char *attr);
    void checkEnumerated(NEDElement *node, const char *attr, std::initializer_list<const char *> words);
    // Both words are spelled in lower case and compared exactly. An empty value is a finding too,
    // so a boolean attribute is in effect required.
    void checkBool(NEDElement *node, const char *attr) { checkEnumerated(node, attr, {"true", "false"}); }
    // Passes empty text; use checkRequiredIdentifier() where a name must be present.
    void checkIdentifier(NEDElement *node, const char *attr);
    void checkRequiredIdentifier(NEDElement *node, const char *attr);
    void checkWord(NEDElement *node, const char *attr);
    void checkComments(NEDElement *node);
    // Restricts the children to the operand kinds: operator, function, parameter reference,
    // identifier and constant. A nested expression element is not among them.
    void checkExpressionContent(NEDElement *node, Multiplicity mult);

  public:
    using NEDValidatorBase::validateElement;

    // Adding a child kind or attribute to the language means changing the matching overload, since
    // children missing from its model are reported and attributes it does not mention go
    // unchecked. Each overload checks its own element only and does not call the others for the
    // children.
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
    void validateElement(ConstNode *node) override;
    void validateElement(IdentNode *node) override;
    void validateElement(ParamRefNode *node) override;
    void validateElement(FunctionNode *node) override;
    void validateElement(OperatorNode *node) override;
    void validateElement(ExpressionNode *node) override;
    void validateElement(DisplayStringNode *node) override;
    void validateElement(LoopVarNode *node) override;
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
