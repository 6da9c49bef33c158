/*
 * Checks one NED element at a time against a fixed grammar: first the tag codes of its direct
 * children against a content model, then the texts of its attributes against simple lexical rules.
 * Each validateElement overload is a short list of helper calls. The helpers report on that
 * element and return, so a finding about its children does not keep its attributes from being
 * checked. Children are looked at by tag code but not entered, so the caller has to visit each
 * element of a tree. Nothing is kept between calls, so elements can be checked in any order.
 */
#include "ned/neddtdvalidator.h"

#include <cstring>
#include <string>

#include "ned/nederror.h"

namespace {

// The text of an attribute (the element's own, valid while it is unchanged;
// never null); a value that cannot be shown as text (an enumerated attribute
// set to an unknown code) counts as missing.
const char *attrText(NEDElement *node, int index, bool *invalid = nullptr)
{
    // NED code throws exceptions as pointers to heap objects, as NEDElement::enumToString() does
    // for an unknown code, so the handler catches a pointer and has to delete it. A negative index
    // is what findAttribute() gives for an attribute the kind lacks; it ends up as an empty string
    // too.
    try {
        const char *s = index < 0 ? nullptr : node->attribute(index);
        return s ? s : "";
    }
    catch (NEDException *e) {
        delete e;
        // The flag is set here but not cleared on success, so the caller must start it at false.
        if (invalid)
            *invalid = true;
        return "";
    }
}

const char *attrText(NEDElement *node, const char *attr, bool *invalid = nullptr)
{
    return attrText(node, node->findAttribute(attr), invalid);
}

// Plain ASCII ranges do not depend on the locale, and bytes outside ASCII, such as those of a
// UTF-8 accented letter, count as neither letter nor digit.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

// ---- content models

void NEDDTDValidator::checkSequence(NEDElement *node, std::initializer_list<ContentItem> items)
{
    // One cursor moves through the children while the items are taken in order, with no going
    // back. For a model of optional params, then optional gates, the children gates, params go
    // like this: the params item matches nothing, the gates item takes the first child, and params
    // is left over and reported.
    NEDElement *p = node->firstChild();
    for (const ContentItem &item : items) {
        switch (item.mult) {
            // A child that does not match is no error yet: a later item may take it. A second
            // child of the same kind stays under the cursor as well, since this item takes at most
            // one.
            case OPTIONAL:
                if (p && p->tagCode() == item.tagcode)
                    p = p->nextSibling();
                break;
            case ANY:
                while (p && p->tagCode() == item.tagcode)
                    p = p->nextSibling();
                break;
            // Both need a child at the cursor. The first mismatch ends the check, because the
            // remaining items could no longer be lined up with the children.
            case ONE:
            case ONE_OR_MORE:
                // A missing required child is reported with an empty name, as there is no element
                // to name.
                if (!p) {
                    nedError(node, "DTD validation error: child element '%s' unexpected", "");
                    return;
                }
                if (p->tagCode() != item.tagcode) {
                    nedError(node, "DTD validation error: child element '%s' unexpected", p->tagName());
                    return;
                }
                p = p->nextSibling();
                if (item.mult == ONE_OR_MORE)
                    while (p && p->tagCode() == item.tagcode)
                        p = p->nextSibling();
                break;
        }
    }
    // Whatever no item took is an error. Only the first such child is named, which keeps to one
    // content finding per element.
    if (p)
        nedError(node, "DTD validation error: child element '%s' unexpected", p->tagName());
}

void NEDDTDValidator::checkChoice(NEDElement *node, std::initializer_list<int> tagcodes, Multiplicity mult)
{
    // Captures the list by reference, which is fine because the lambda is used only within this
    // call.
    auto allowed = [&tagcodes](NEDElement *p) {
        for (int code : tagcodes)
            if (p->tagCode() == code)
                return true;
        return false;
    };
    NEDElement *p = node->firstChild();
    if (!p) {
        if (mult == ONE || mult == ONE_OR_MORE)
            nedError(node, "DTD validation error: child element '' unexpected\n");
        return;
    }
    if (!allowed(p)) {
        nedError(node, "DTD validation error: child element '%s' unexpected", p->tagName());
        return;
    }
    // The first child is already known to be allowed here, so a single choice fails only if there
    // is a second child, whatever its kind.
    if (mult == ONE) {
        if (p->nextSibling())
            nedError(node, "DTD validation error: child element '%s' unexpected", p->nextSibling()->tagName());
        return;
    }
    // Starts at the second child. Kinds may mix and repeat in any order, unlike in
    // checkSequence().
    for (p = p->nextSibling(); p; p = p->nextSibling()) {
        if (!allowed(p)) {
            nedError(node, "DTD validation error: child element '%s' unexpected", p->tagName());
            return;
        }
    }
}

void NEDDTDValidator::checkEmpty(NEDElement *node)
{
    if (node->firstChild())
        nedError(node, "DTD validation error: EMPTY element has children\n");
}

void NEDDTDValidator::checkExpressionContent(NEDElement *node, Multiplicity mult)
{
    checkChoice(node, {NED_OPERATOR, NED_FUNCTION, NED_PARAM_REF, NED_IDENT, NED_CONST}, mult);
}

// ---- attribute rules

void NEDDTDValidator::checkRequired(NEDElement *node, const char *attr)
{
    // An attribute the kind does not have and an enumerated one with an unknown code also read as
    // empty text, so both are reported here.
    if (!*attrText(node, attr))
        nedError(node, "DTD validation error: required attribute %s is empty", attr);
}

void NEDDTDValidator::checkEnumerated(NEDElement *node, const char *attr, std::initializer_list<const char *> words)
{
    // The last message quotes the first word, so the list must have at least one.
    if (words.size() == 0)
        NED_INTERNAL_ERROR(node, "no allowed values for enumerated attribute %s", attr);
    bool invalid = false;
    const char *value = attrText(node, attr, &invalid);
    // Tells an unset attribute from one holding an unknown code. Both read as empty text, but the
    // unknown code sets the flag, passes this test, matches no word below and is reported as an
    // invalid value instead of an empty one.
    if (!*value && !invalid) {
        nedError(node, "DTD validation error: required attribute %s is empty", attr);
        return;
    }
    for (const char *word : words)
        if (strcmp(value, word) == 0)
            return;
    nedError(node, "DTD validation error: invalid value for attribute %s, not one of the enumerated values ('%s',...)",
             attr, *words.begin());
}

void NEDDTDValidator::checkIdentifier(NEDElement *node, const char *attr)
{
    // Empty text passes, which lets optional attributes such as extends-name use this check alone.
    const char *value = attrText(node, attr);
    if (!*value)
        return;
    // The first character is tested apart from the rest, so one value can give two findings:
    // '9a-b' is reported for its leading digit and again for the hyphen.
    if (!isLetter(value[0]) && value[0] != '_')
        nedError(node, "DTD validation error: attribute %s='%s' starts with invalid character (valid NED identifier expected)",
                 attr, value);
    for (size_t i = 1; value[i]; i++) {
        char c = value[i];
        if (!isLetter(c) && !isDigit(c) && c != '_') {
            nedError(node, "DTD validation error: attribute %s='%s' contains invalid character (valid NED identifier expected)",
                     attr, value);
            // One finding is enough for the characters after the first, however many of them are
            // wrong.
            break;
        }
    }
}

void NEDDTDValidator::checkRequiredIdentifier(NEDElement *node, const char *attr)
{
    // An empty value gives a single finding, since checkIdentifier() returns early on it.
    checkRequired(node, attr);
    checkIdentifier(node, attr);
}

void NEDDTDValidator::checkWord(NEDElement *node, const char *attr)
{
    const char *value = attrText(node, attr);
    // Looser than checkIdentifier(), as a digit may come first: '2nd' passes here but not there.
    // Empty text passes.
    for (const char *p = value; *p; p++) {
        char c = *p;
        if (!isLetter(c) && !isDigit(c) && c != '_') {
            nedError(node, "DTD validation error: attribute %s='%s' contains invalid character", attr, value);
            return;
        }
    }
}

void NEDDTDValidator::checkComments(NEDElement *node)
{
    for (const char *attr : {"banner-comment", "right-comment", "trailing-comment"}) {
        // Not every kind has all three comment attributes, so a missing one is skipped, not
        // reported. The index is then reused to read the text without a second lookup.
        int index = node->findAttribute(attr);
        if (index < 0)
            continue;
        const char *value = attrText(node, index);
        bool ok = true;
        for (const char *p = value; *p && ok; p++) {
            char c = *p;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                continue;
            // Reading p[1] is within bounds because *p is not the terminator; at worst p[1] is.
            if (c == '/' && p[1] == '/') {
                const char *end = strchr(p, '\n');
                // A comment without a newline runs to the end of the text, so nothing is left to
                // check and ok stays true.
                if (!end)
                    break;
                // Stops on the newline itself; the loop's increment then moves to the start of the
                // next line.
                p = end;
                continue;
            }
            ok = false;
        }
        if (!ok)
            nedError(node, "DTD validation error: attribute %s='%s' does not contain a valid NED comment", attr, value);
    }
}

// ---- the element kinds, in descending tag-code order

void NEDDTDValidator::validateElement(UnknownNode *node)
{
    // Children are not checked, so an unknown element may contain anything.
    checkRequired(node, "element");
    checkWord(node, "element");
}

void NEDDTDValidator::validateElement(PropertyNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(PropertiesNode *node)
{
    checkSequence(node, {{NED_PROPERTY, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(FieldNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkBool(node, "is-abstract");
    checkBool(node, "is-readonly");
    checkBool(node, "is-vector");
    checkIdentifier(node, "enum-name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(FieldsNode *node)
{
    checkSequence(node, {{NED_FIELD, ANY}});
    checkComments(node);
}

// Shared by struct, class and message: properties at most once, then fields at most once. The
// array behind the list lives as long as the list only because it is initialized right here;
// assigning a braced list later would leave it pointing at a dead temporary.
static const std::initializer_list<NEDDTDValidator::ContentItem> messageContent = {
    {NED_PROPERTIES, NEDDTDValidator::OPTIONAL}, {NED_FIELDS, NEDDTDValidator::OPTIONAL}};

void NEDDTDValidator::validateElement(StructNode *node)
{
    checkSequence(node, messageContent);
    checkRequiredIdentifier(node, "name");
    checkIdentifier(node, "extends-name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ClassNode *node)
{
    checkSequence(node, messageContent);
    checkRequiredIdentifier(node, "name");
    checkIdentifier(node, "extends-name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(MessageNode *node)
{
    checkSequence(node, messageContent);
    checkRequiredIdentifier(node, "name");
    checkIdentifier(node, "extends-name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(EnumFieldNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(EnumFieldsNode *node)
{
    checkSequence(node, {{NED_ENUM_FIELD, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(EnumNode *node)
{
    // The enum's values sit in one optional wrapper element, so an enum with no values passes.
    checkSequence(node, {{NED_ENUM_FIELDS, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkIdentifier(node, "extends-name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(EnumDeclNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(MessageDeclNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ClassDeclNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkBool(node, "is-cobject");
    checkComments(node);
}

void NEDDTDValidator::validateElement(StructDeclNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(CplusplusNode *node)
{
    checkEmpty(node);
    checkRequired(node, "body");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ConstNode *node)
{
    checkEmpty(node);
    // The type is the only attribute checked; whether the constant's text fits it is not looked
    // at.
    checkEnumerated(node, "type", {"bool", "int", "real", "string", "time"});
}

void NEDDTDValidator::validateElement(IdentNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
}

void NEDDTDValidator::validateElement(ParamRefNode *node)
{
    checkSequence(node, {{NED_EXPRESSION, ANY}});
    checkRequiredIdentifier(node, "param-name");
    checkBool(node, "is-ref");
    checkBool(node, "is-ancestor");
}

void NEDDTDValidator::validateElement(FunctionNode *node)
{
    // A call without arguments is valid, while an operator below needs at least one operand.
    checkExpressionContent(node, ANY);
    checkRequiredIdentifier(node, "name");
}

void NEDDTDValidator::validateElement(OperatorNode *node)
{
    checkExpressionContent(node, ONE_OR_MORE);
    // Only required, not an identifier, because an operator symbol such as + would fail that
    // check.
    checkRequired(node, "name");
}

void NEDDTDValidator::validateElement(ExpressionNode *node)
{
    // Exactly one root. An expression element with no child is reported, so expressions have to be
    // in parsed form before this check.
    checkExpressionContent(node, ONE);
}

void NEDDTDValidator::validateElement(DisplayStringNode *node)
{
    checkEmpty(node);
    checkComments(node);
}

void NEDDTDValidator::validateElement(LoopVarNode *node)
{
    checkSequence(node, {{NED_EXPRESSION, ANY}});
    checkRequiredIdentifier(node, "param-name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ForLoopNode *node)
{
    // All loop variables must come before the first connection. A loop that starts with a
    // connection is reported under that connection's name, but one with no connections passes.
    checkSequence(node, {{NED_LOOP_VAR, ONE_OR_MORE}, {NED_CONNECTION, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(ConnAttrNode *node)
{
    checkSequence(node, {{NED_EXPRESSION, ANY}});
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ConnectionNode *node)
{
    checkChoice(node, {NED_EXPRESSION, NED_CONN_ATTR, NED_DISPLAY_STRING}, ANY);
    // The module names may be empty at either end, while the gate names below may not.
    checkIdentifier(node, "src-module");
    checkRequiredIdentifier(node, "src-gate");
    checkBool(node, "src-gate-plusplus");
    checkIdentifier(node, "dest-module");
    checkRequiredIdentifier(node, "dest-gate");
    checkBool(node, "dest-gate-plusplus");
    checkEnumerated(node, "arrow-direction", {"left", "right"});
    checkComments(node);
}

void NEDDTDValidator::validateElement(ConnectionsNode *node)
{
    checkChoice(node, {NED_CONNECTION, NED_FOR_LOOP}, ANY);
    checkBool(node, "check-unconnected");
    checkComments(node);
}

void NEDDTDValidator::validateElement(SubstmachineNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(SubstmachinesNode *node)
{
    // The expression can only come first. After a substmachine child the optional item matches
    // nothing, the repeated item takes that child, and a following expression is left over and
    // reported.
    checkSequence(node, {{NED_EXPRESSION, OPTIONAL}, {NED_SUBSTMACHINE, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(GatesizeNode *node)
{
    checkSequence(node, {{NED_EXPRESSION, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(GatesizesNode *node)
{
    checkSequence(node, {{NED_EXPRESSION, OPTIONAL}, {NED_GATESIZE, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(SubstparamNode *node)
{
    checkSequence(node, {{NED_EXPRESSION, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(SubstparamsNode *node)
{
    checkSequence(node, {{NED_EXPRESSION, OPTIONAL}, {NED_SUBSTPARAM, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(SubmoduleNode *node)
{
    // The three middle sections may repeat, but only next to their own kind: with substparams,
    // gatesizes, substparams the last one is left over and reported.
    checkSequence(node, {{NED_EXPRESSION, OPTIONAL},
                         {NED_SUBSTMACHINES, ANY},
                         {NED_SUBSTPARAMS, ANY},
                         {NED_GATESIZES, ANY},
                         {NED_DISPLAY_STRING, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkRequiredIdentifier(node, "type-name");
    // Optional, and checked as a word, so unlike the two names above it may start with a digit.
    checkWord(node, "like-param");
    checkComments(node);
}

void NEDDTDValidator::validateElement(SubmodulesNode *node)
{
    checkSequence(node, {{NED_SUBMODULE, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(MachineNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(MachinesNode *node)
{
    checkSequence(node, {{NED_MACHINE, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(GateNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkEnumerated(node, "direction", {"input", "output"});
    checkBool(node, "is-vector");
    checkComments(node);
}

void NEDDTDValidator::validateElement(GatesNode *node)
{
    checkSequence(node, {{NED_GATE, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(ParamNode *node)
{
    checkEmpty(node);
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ParamsNode *node)
{
    checkSequence(node, {{NED_PARAM, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(CompoundModuleNode *node)
{
    // Each section occurs at most once and in this order. With connections before submodules, the
    // submodules item matches nothing, connections is taken, and submodules is then reported.
    checkSequence(node, {{NED_MACHINES, OPTIONAL},
                         {NED_PARAMS, OPTIONAL},
                         {NED_GATES, OPTIONAL},
                         {NED_SUBMODULES, OPTIONAL},
                         {NED_CONNECTIONS, OPTIONAL},
                         {NED_DISPLAY_STRING, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(SimpleModuleNode *node)
{
    // The compound module's model without submodules and connections; either of those is left over
    // and reported.
    checkSequence(node, {{NED_MACHINES, OPTIONAL}, {NED_PARAMS, OPTIONAL}, {NED_GATES, OPTIONAL}, {NED_DISPLAY_STRING, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(NetworkNode *node)
{
    // At most one section of each kind, whereas a submodule may repeat them.
    checkSequence(node, {{NED_SUBSTMACHINES, OPTIONAL}, {NED_SUBSTPARAMS, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkRequiredIdentifier(node, "type-name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ChannelAttrNode *node)
{
    checkSequence(node, {{NED_EXPRESSION, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ChannelNode *node)
{
    // The display string has to come last; a channel attribute after it is reported.
    checkSequence(node, {{NED_CHANNEL_ATTR, ANY}, {NED_DISPLAY_STRING, OPTIONAL}});
    checkRequiredIdentifier(node, "name");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ImportedFileNode *node)
{
    checkEmpty(node);
    // Not held to identifier rules, which would reject the dot and slash found in file names.
    checkRequired(node, "filename");
    checkComments(node);
}

void NEDDTDValidator::validateElement(ImportNode *node)
{
    checkSequence(node, {{NED_IMPORTED_FILE, ANY}});
    checkComments(node);
}

void NEDDTDValidator::validateElement(NedFileNode *node)
{
    // Top-level declarations may come in any order and number, and an empty file passes.
    checkChoice(node, {NED_IMPORT, NED_CHANNEL, NED_SIMPLE_MODULE, NED_COMPOUND_MODULE, NED_NETWORK, NED_CPLUSPLUS,
                       NED_STRUCT_DECL, NED_CLASS_DECL, NED_MESSAGE_DECL, NED_ENUM_DECL, NED_ENUM, NED_MESSAGE, NED_CLASS,
                       NED_STRUCT},
                ANY);
    checkComments(node);
}

void NEDDTDValidator::validateElement(NedFilesNode *node)
{
    // Lists of files may be nested in one another.
    checkChoice(node, {NED_NED_FILES, NED_NED_FILE}, ANY);
}
