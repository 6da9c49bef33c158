/*
 * Turns a tag, given as text or as a numeric code, into a newly allocated node of the class that
 * represents it. The two createElement() overloads do not call each other: each lists the same
 * element kinds on its own, so a new kind has to be added to both, or it can be created one way
 * and not the other. Nothing is linked or filled in here. The caller receives a bare node and must
 * put it into a tree or delete it. An unmatched request leaves by exception, so a normal return is
 * never null.
 */
#include "ned/nedelementfactory.h"

#include <cstring>

#include "ned/nedelements.h"
#include "ned/nederror.h"

// Callers go through this function because the constructor is private. The class has no data
// members, so sharing the one object carries no state from one request to the next.
NEDElementFactory *NEDElementFactory::instance()
{
    // A function-local static is initialised exactly once, on the first call, even when several
    // threads arrive together. The object is held by pointer and never deleted, so destructors of
    // static objects that run at exit can still use the factory.
    static NEDElementFactory *inst = new NEDElementFactory();
    return inst;
}

// Compares the name with one literal after another until one matches; "const", for example, is
// found at the 35th test. The comparison is exact and case-sensitive, so "Const" or "const " runs
// through the whole chain and ends in the exception. The text is only read during the call, so the
// caller's buffer need not outlive it.
NEDElement *NEDElementFactory::createElement(const char *tagname)
{
    // strcmp() must not be given a null pointer. A null name skips the whole chain and is reported
    // at the end like a name that matched nothing.
    if (tagname) {
        if (strcmp(tagname, "ned-files") == 0)
            return new NedFilesNode();
        if (strcmp(tagname, "ned-file") == 0)
            return new NedFileNode();
        if (strcmp(tagname, "import") == 0)
            return new ImportNode();
        if (strcmp(tagname, "imported-file") == 0)
            return new ImportedFileNode();
        if (strcmp(tagname, "channel") == 0)
            return new ChannelNode();
        if (strcmp(tagname, "channel-attr") == 0)
            return new ChannelAttrNode();
        if (strcmp(tagname, "network") == 0)
            return new NetworkNode();
        if (strcmp(tagname, "simple-module") == 0)
            return new SimpleModuleNode();
        if (strcmp(tagname, "compound-module") == 0)
            return new CompoundModuleNode();
        if (strcmp(tagname, "params") == 0)
            return new ParamsNode();
        if (strcmp(tagname, "param") == 0)
            return new ParamNode();
        // Container and member tags are separate kinds with separate classes. Whole strings are
        // compared, so "gates" cannot be taken for "gate", and the order of the tests has no
        // effect on the result.
        if (strcmp(tagname, "gates") == 0)
            return new GatesNode();
        if (strcmp(tagname, "gate") == 0)
            return new GateNode();
        if (strcmp(tagname, "machines") == 0)
            return new MachinesNode();
        if (strcmp(tagname, "machine") == 0)
            return new MachineNode();
        if (strcmp(tagname, "submodules") == 0)
            return new SubmodulesNode();
        if (strcmp(tagname, "submodule") == 0)
            return new SubmoduleNode();
        if (strcmp(tagname, "substparams") == 0)
            return new SubstparamsNode();
        if (strcmp(tagname, "substparam") == 0)
            return new SubstparamNode();
        if (strcmp(tagname, "gatesizes") == 0)
            return new GatesizesNode();
        if (strcmp(tagname, "gatesize") == 0)
            return new GatesizeNode();
        if (strcmp(tagname, "substmachines") == 0)
            return new SubstmachinesNode();
        if (strcmp(tagname, "substmachine") == 0)
            return new SubstmachineNode();
        if (strcmp(tagname, "connections") == 0)
            return new ConnectionsNode();
        if (strcmp(tagname, "connection") == 0)
            return new ConnectionNode();
        if (strcmp(tagname, "conn-attr") == 0)
            return new ConnAttrNode();
        if (strcmp(tagname, "for-loop") == 0)
            return new ForLoopNode();
        if (strcmp(tagname, "loop-var") == 0)
            return new LoopVarNode();
        if (strcmp(tagname, "display-string") == 0)
            return new DisplayStringNode();
        if (strcmp(tagname, "expression") == 0)
            return new ExpressionNode();
        if (strcmp(tagname, "operator") == 0)
            return new OperatorNode();
        if (strcmp(tagname, "function") == 0)
            return new FunctionNode();
        if (strcmp(tagname, "param-ref") == 0)
            return new ParamRefNode();
        if (strcmp(tagname, "ident") == 0)
            return new IdentNode();
        if (strcmp(tagname, "const") == 0)
            return new ConstNode();
        if (strcmp(tagname, "cplusplus") == 0)
            return new CplusplusNode();
        // The "-decl" tags produce classes of their own, distinct from those for "struct",
        // "class", "message" and "enum" further down. Mixing up the two groups would compile,
        // because both convert to the same return type.
        if (strcmp(tagname, "struct-decl") == 0)
            return new StructDeclNode();
        if (strcmp(tagname, "class-decl") == 0)
            return new ClassDeclNode();
        if (strcmp(tagname, "message-decl") == 0)
            return new MessageDeclNode();
        if (strcmp(tagname, "enum-decl") == 0)
            return new EnumDeclNode();
        if (strcmp(tagname, "enum") == 0)
            return new EnumNode();
        if (strcmp(tagname, "enum-fields") == 0)
            return new EnumFieldsNode();
        if (strcmp(tagname, "enum-field") == 0)
            return new EnumFieldNode();
        if (strcmp(tagname, "message") == 0)
            return new MessageNode();
        if (strcmp(tagname, "class") == 0)
            return new ClassNode();
        if (strcmp(tagname, "struct") == 0)
            return new StructNode();
        if (strcmp(tagname, "fields") == 0)
            return new FieldsNode();
        if (strcmp(tagname, "field") == 0)
            return new FieldNode();
        if (strcmp(tagname, "properties") == 0)
            return new PropertiesNode();
        if (strcmp(tagname, "property") == 0)
            return new PropertyNode();
        // This is an ordinary tag that has to be asked for by name, not a fallback: a name that
        // matches nothing throws instead of yielding an UnknownNode.
        if (strcmp(tagname, "unknown") == 0)
            return new UnknownNode();
    }
    // Reached for a null name as well as for an unmatched one. The conditional keeps a null
    // pointer from reaching %s, so a null name shows up as '' in the message. The exception's
    // fixed buffer cuts off a very long name.
    throw new NEDException("unknown tag '%s', cannot create object to represent it", tagname ? tagname : "");
}

// The grammar actions create their nodes through this overload. They then downcast some results
// according to the code they passed, for example to GateNode for NED_GATE, so changing the class
// behind a code also affects those casts.
NEDElement *NEDElementFactory::createElement(int tagcode)
{
    switch (tagcode) {
        case NED_NED_FILES: return new NedFilesNode();
        case NED_NED_FILE: return new NedFileNode();
        case NED_IMPORT: return new ImportNode();
        case NED_IMPORTED_FILE: return new ImportedFileNode();
        case NED_CHANNEL: return new ChannelNode();
        case NED_CHANNEL_ATTR: return new ChannelAttrNode();
        case NED_NETWORK: return new NetworkNode();
        case NED_SIMPLE_MODULE: return new SimpleModuleNode();
        case NED_COMPOUND_MODULE: return new CompoundModuleNode();
        case NED_PARAMS: return new ParamsNode();
        case NED_PARAM: return new ParamNode();
        case NED_GATES: return new GatesNode();
        case NED_GATE: return new GateNode();
        case NED_MACHINES: return new MachinesNode();
        case NED_MACHINE: return new MachineNode();
        case NED_SUBMODULES: return new SubmodulesNode();
        case NED_SUBMODULE: return new SubmoduleNode();
        case NED_SUBSTPARAMS: return new SubstparamsNode();
        case NED_SUBSTPARAM: return new SubstparamNode();
        case NED_GATESIZES: return new GatesizesNode();
        case NED_GATESIZE: return new GatesizeNode();
        case NED_SUBSTMACHINES: return new SubstmachinesNode();
        case NED_SUBSTMACHINE: return new SubstmachineNode();
        case NED_CONNECTIONS: return new ConnectionsNode();
        case NED_CONNECTION: return new ConnectionNode();
        case NED_CONN_ATTR: return new ConnAttrNode();
        case NED_FOR_LOOP: return new ForLoopNode();
        case NED_LOOP_VAR: return new LoopVarNode();
        case NED_DISPLAY_STRING: return new DisplayStringNode();
        case NED_EXPRESSION: return new ExpressionNode();
        case NED_OPERATOR: return new OperatorNode();
        case NED_FUNCTION: return new FunctionNode();
        case NED_PARAM_REF: return new ParamRefNode();
        case NED_IDENT: return new IdentNode();
        case NED_CONST: return new ConstNode();
        case NED_CPLUSPLUS: return new CplusplusNode();
        case NED_STRUCT_DECL: return new StructDeclNode();
        case NED_CLASS_DECL: return new ClassDeclNode();
        case NED_MESSAGE_DECL: return new MessageDeclNode();
        case NED_ENUM_DECL: return new EnumDeclNode();
        case NED_ENUM: return new EnumNode();
        case NED_ENUM_FIELDS: return new EnumFieldsNode();
        case NED_ENUM_FIELD: return new EnumFieldNode();
        case NED_MESSAGE: return new MessageNode();
        case NED_CLASS: return new ClassNode();
        case NED_STRUCT: return new StructNode();
        case NED_FIELDS: return new FieldsNode();
        case NED_FIELD: return new FieldNode();
        case NED_PROPERTIES: return new PropertiesNode();
        case NED_PROPERTY: return new PropertyNode();
        // As in the overload by name, this code must be passed explicitly; other values do not end
        // up here.
        case NED_UNKNOWN: return new UnknownNode();
        // Throwing before anything is allocated means that a bad code leaves nothing to clean up.
        // The number is printed as it came, since there is no tag name to show for it.
        default: throw new NEDException("unknown tag code %d, cannot create object to represent it", tagcode);
    }
}
