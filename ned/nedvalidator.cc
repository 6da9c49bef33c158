/*
 * Walks a document tree in pre-order and hands each element to the check written for its kind.
 * validate() steers the walk through the first-child, next-sibling and parent links, so the
 * current node is the only state it has to keep. validateElement(NEDElement *) turns the tag code
 * found at run time into a static node type, and that type picks the overload a subclass has
 * supplied. An element is checked before anything below it.
 */
#include "ned/nedvalidator.h"

#include "ned/nederror.h"

// node is the root of the walk and may itself sit inside a larger tree; a null node does nothing.
// For a root A with children B and C, where B has a child D, the order is A, B, D, C.
void NEDValidatorBase::validate(NEDElement *node)
{
    // pre-order along the tree's own links: no recursion, however deep the tree
    NEDElement *cur = node;
    while (cur) {
        // The links of cur are read after this call, so children that a check adds below cur are
        // visited too. A check must not delete cur, or the walk would go on from a dangling
        // pointer.
        validateElement(cur);
        if (cur->firstChild()) {
            cur = cur->firstChild();
            continue;
        }
        // Climbs from a finished leaf to the nearest element that still has a next sibling. In the
        // example above, D has none, so cur becomes B, whose sibling C comes next. Comparing with
        // node first keeps the climb inside the subtree.
        while (cur != node && !cur->nextSibling())
            cur = cur->parent();
        // Back at node, everything below it is done. Its own siblings are not part of the walk, so
        // the loop ends here instead of moving on to them.
        cur = cur == node ? nullptr : cur->nextSibling();
    }
}

// The casts are unchecked, so each tag code must stand beside the class that really carries it. A
// new element kind needs a case here as well as an overload in the header; without the case its
// elements end in the default branch.
void NEDValidatorBase::validateElement(NEDElement *node)
{
    switch (node->tagCode()) {
        case NED_NED_FILES: validateElement(static_cast<NedFilesNode *>(node)); break;
        case NED_NED_FILE: validateElement(static_cast<NedFileNode *>(node)); break;
        case NED_IMPORT: validateElement(static_cast<ImportNode *>(node)); break;
        case NED_IMPORTED_FILE: validateElement(static_cast<ImportedFileNode *>(node)); break;
        case NED_CHANNEL: validateElement(static_cast<ChannelNode *>(node)); break;
        case NED_CHANNEL_ATTR: validateElement(static_cast<ChannelAttrNode *>(node)); break;
        case NED_NETWORK: validateElement(static_cast<NetworkNode *>(node)); break;
        case NED_SIMPLE_MODULE: validateElement(static_cast<SimpleModuleNode *>(node)); break;
        case NED_COMPOUND_MODULE: validateElement(static_cast<CompoundModuleNode *>(node)); break;
        case NED_PARAMS: validateElement(static_cast<ParamsNode *>(node)); break;
        case NED_PARAM: validateElement(static_cast<ParamNode *>(node)); break;
        case NED_GATES: validateElement(static_cast<GatesNode *>(node)); break;
        case NED_GATE: validateElement(static_cast<GateNode *>(node)); break;
        case NED_MACHINES: validateElement(static_cast<MachinesNode *>(node)); break;
        case NED_MACHINE: validateElement(static_cast<MachineNode *>(node)); break;
        case NED_SUBMODULES: validateElement(static_cast<SubmodulesNode *>(node)); break;
        case NED_SUBMODULE: validateElement(static_cast<SubmoduleNode *>(node)); break;
        case NED_SUBSTPARAMS: validateElement(static_cast<SubstparamsNode *>(node)); break;
        case NED_SUBSTPARAM: validateElement(static_cast<SubstparamNode *>(node)); break;
        case NED_GATESIZES: validateElement(static_cast<GatesizesNode *>(node)); break;
        case NED_GATESIZE: validateElement(static_cast<GatesizeNode *>(node)); break;
        case NED_SUBSTMACHINES: validateElement(static_cast<SubstmachinesNode *>(node)); break;
        case NED_SUBSTMACHINE: validateElement(static_cast<SubstmachineNode *>(node)); break;
        case NED_CONNECTIONS: validateElement(static_cast<ConnectionsNode *>(node)); break;
        case NED_CONNECTION: validateElement(static_cast<ConnectionNode *>(node)); break;
        case NED_CONN_ATTR: validateElement(static_cast<ConnAttrNode *>(node)); break;
        case NED_FOR_LOOP: validateElement(static_cast<ForLoopNode *>(node)); break;
        case NED_LOOP_VAR: validateElement(static_cast<LoopVarNode *>(node)); break;
        case NED_DISPLAY_STRING: validateElement(static_cast<DisplayStringNode *>(node)); break;
        case NED_EXPRESSION: validateElement(static_cast<ExpressionNode *>(node)); break;
        case NED_OPERATOR: validateElement(static_cast<OperatorNode *>(node)); break;
        case NED_FUNCTION: validateElement(static_cast<FunctionNode *>(node)); break;
        case NED_PARAM_REF: validateElement(static_cast<ParamRefNode *>(node)); break;
        case NED_IDENT: validateElement(static_cast<IdentNode *>(node)); break;
        case NED_CONST: validateElement(static_cast<ConstNode *>(node)); break;
        case NED_CPLUSPLUS: validateElement(static_cast<CplusplusNode *>(node)); break;
        case NED_STRUCT_DECL: validateElement(static_cast<StructDeclNode *>(node)); break;
        case NED_CLASS_DECL: validateElement(static_cast<ClassDeclNode *>(node)); break;
        case NED_MESSAGE_DECL: validateElement(static_cast<MessageDeclNode *>(node)); break;
        case NED_ENUM_DECL: validateElement(static_cast<EnumDeclNode *>(node)); break;
        case NED_ENUM: validateElement(static_cast<EnumNode *>(node)); break;
        case NED_ENUM_FIELDS: validateElement(static_cast<EnumFieldsNode *>(node)); break;
        case NED_ENUM_FIELD: validateElement(static_cast<EnumFieldNode *>(node)); break;
        case NED_MESSAGE: validateElement(static_cast<MessageNode *>(node)); break;
        case NED_CLASS: validateElement(static_cast<ClassNode *>(node)); break;
        case NED_STRUCT: validateElement(static_cast<StructNode *>(node)); break;
        case NED_FIELDS: validateElement(static_cast<FieldsNode *>(node)); break;
        case NED_FIELD: validateElement(static_cast<FieldNode *>(node)); break;
        case NED_PROPERTIES: validateElement(static_cast<PropertiesNode *>(node)); break;
        case NED_PROPERTY: validateElement(static_cast<PropertyNode *>(node)); break;
        case NED_UNKNOWN: validateElement(static_cast<UnknownNode *>(node)); break;
        // Taken for a tag code without a case. NED_UNKNOWN is different: it is a regular kind with
        // a check of its own.
        default: NED_INTERNAL_ERROR(node, "validateElement(): unknown tag '%s'", node->tagName());
    }
}
