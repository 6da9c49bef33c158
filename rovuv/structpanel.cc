/*
 * Turns an object's fields into indented text by way of its struct descriptor and puts that text
 * into a Tk text widget. update() builds the text with fieldsText(), which recurses through
 * writeFields() for nested structures and writeValue() for plain values, and touches the widget
 * when the text differs from what was last shown. handleCommand() bypasses the text and answers
 * scripts about single fields straight from a new descriptor. Descriptors are created per call and
 * freed at its end, so none outlives the object it describes through this panel.
 */
#include "rovuv/structpanel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/cenum.h"
#include "sim/cstructdescriptor.h"

namespace {

// Field values are converted into a buffer of this size.
const int VALUEBUF = 3072;
// Text goes to the widget in pieces of at least this many characters.
const size_t PIECE = 1022;
// Nested structures deeper than this are not followed (a structure that
// contains itself through pointers would never end).
const int MAXDEPTH = 16;

void appendf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a stack buffer first, which is enough for nearly every line, since VALUEBUF bounds
// the value and 512 characters remain for indent, type and name. On a formatting error nothing is
// appended.
void appendf(std::string &out, const char *fmt, ...)
{
    char buf[VALUEBUF + 512];
    va_list va;
    va_start(va, fmt);
    int n = vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    if (n < 0)
        return;
    // vsnprintf() returns the full length without the terminator, so a result equal to the buffer
    // size already means that the text was cut.
    if ((size_t)n < sizeof(buf)) {
        out.append(buf, n);
        return;
    }
    // longer than the buffer: format again into the string itself
    std::string big((size_t)n + 1, '\0');
    // The first vsnprintf() used up the argument list, so it has to be started again. The string
    // has one extra character for the terminator, which resize() then drops.
    va_start(va, fmt);
    vsnprintf(&big[0], big.size(), fmt, va);
    va_end(va);
    big.resize((size_t)n);
    out += big;
}

// The caller owns the descriptor. The result is null for a null object as well as for one whose
// class gives none.
std::unique_ptr<cStructDescriptor> descriptorOf(cPolymorphic *obj)
{
    return std::unique_ptr<cStructDescriptor>(obj ? obj->createDescriptor() : nullptr);
}

}  // namespace

void TStructPanel::setObject(cPolymorphic *obj)
{
    // Compares with the old object, so this has to come before the base class takes the new one.
    // Clearing hasShown makes the next update() write the widget even if both objects yield the
    // same text.
    if (obj != object)
        hasShown = false;
    TInspectorPanel::setObject(obj);
}

// One value line: an enum field whose enumeration is registered shows the
// member name after the number.
void TStructPanel::writeValue(std::string &out, cStructDescriptor *desc, int field, int index, int depth,
                              const char *indexsuffix)
{
    char value[VALUEBUF];
    // Starts out empty because the result of getFieldAsString() is not checked here: a call that
    // writes nothing shows an empty value.
    value[0] = '\0';
    desc->getFieldAsString(field, index, value, sizeof(value));
    const char *type = desc->getFieldTypeString(field);
    const char *name = desc->getFieldName(field);
    const char *enumname = desc->getFieldEnumName(field);
    if (enumname) {
        if (cEnum *e = findEnum(enumname)) {
            // With value "2" and a member IDLE for it, the line reads "int state  =  2 (IDLE)". If
            // the enumeration is not registered or has no such member, control falls through to
            // the plain line below.
            long v = atol(value);
            if (const char *member = e->stringFor((int)v)) {
                appendf(out, "%*s%s %s%s  =  %ld (%s)\n", 4 * depth, "", type ? type : "", name ? name : "",
                        indexsuffix, v, member);
                return;
            }
        }
    }
    appendf(out, "%*s%s %s%s  =  %s\n", 4 * depth, "", type ? type : "", name ? name : "", indexsuffix, value);
}

// Writes one line per field, or per element for arrays, indented by four blanks for each depth.
// Recurses for structures, so out grows in the order the fields are read.
void TStructPanel::writeFields(std::string &out, cStructDescriptor *desc, int depth)
{
    int n = desc->getFieldCount();
    for (int i = 0; i < n; i++) {
        int type = desc->getFieldType(i);
        const char *ftype = desc->getFieldTypeString(i);
        const char *fname = desc->getFieldName(i);
        if (!ftype)
            ftype = "";
        if (!fname)
            fname = "";
        bool isarray = type == cStructDescriptor::FT_BASIC_ARRAY || type == cStructDescriptor::FT_SPECIAL_ARRAY ||
                       type == cStructDescriptor::FT_STRUCT_ARRAY;
        // A single field runs through the same loop as an array of one, with index 0 and no "[k]"
        // suffix. An empty array leaves no line at all.
        int size = isarray ? desc->getArraySize(i) : 1;
        for (int k = 0; k < size; k++) {
            char idx[32] = "";
            if (isarray)
                snprintf(idx, sizeof(idx), "[%d]", k);
            switch (type) {
                case cStructDescriptor::FT_BASIC:
                case cStructDescriptor::FT_BASIC_ARRAY:
                    writeValue(out, desc, i, k, depth, idx);
                    break;
                case cStructDescriptor::FT_SPECIAL:
                case cStructDescriptor::FT_SPECIAL_ARRAY:
                    appendf(out, "%*s%s %s%s  =  ...\n", 4 * depth, "", ftype, fname, idx);
                    break;
                case cStructDescriptor::FT_STRUCT:
                case cStructDescriptor::FT_STRUCT_ARRAY: {
                    char value[VALUEBUF];
                    value[0] = '\0';
                    desc->getFieldAsString(i, k, value, sizeof(value));
                    // Leaves the line open: what follows is either a brace with the nested fields
                    // or the end of the line.
                    appendf(out, "%*s%s %s%s  =  %s ", 4 * depth, "", ftype, fname, idx, value);
                    std::unique_ptr<cStructDescriptor> sub;
                    // The top level is written at depth 1, so structures found at depth 15 are
                    // still opened and those at depth 16 are not. Without this bound, a list node
                    // pointing to itself would recurse until the stack ran out.
                    if (depth < MAXDEPTH)
                        sub.reset(cStructDescriptor::createDescriptorFor(desc->getFieldStructName(i),
                                                                         desc->getFieldStructPointer(i, k)));
                    if (sub) {
                        out += "{\n";
                        writeFields(out, sub.get(), depth + 1);
                        if (type == cStructDescriptor::FT_STRUCT)
                            appendf(out, "%*s}\n", 4 * depth, "");
                        else
                            out += "}\n";
                    }
                    else
                        out += value[0] ? "\n" : "{...}\n";
                    break;
                }
                default:
                    appendf(out, "%*s%s %s%s  =  (unknown type)\n", 4 * depth, "", ftype, fname, idx);
                    break;
            }
        }
    }
}

std::string TStructPanel::fieldsText()
{
    std::string out;
    if (!object)
        return "<none>";
    std::unique_ptr<cStructDescriptor> desc = descriptorOf(object);
    if (!desc) {
        out = std::string("class ") + object->className() +
              " {\n    <fields cannot be displayed -- no descriptor object registered>\n}\n";
        return out;
    }
    appendf(out, "class %s {\n", object->className());
    writeFields(out, desc.get(), 1);
    out += "}\n";
    return out;
}

void TStructPanel::update()
{
    TCorvexTkApp *app = getTkApp();
    Tcl_Interp *interp = app ? app->getInterp() : nullptr;
    if (!interp)
        return;
    // Fetched after the interpreter check, so a call without an interpreter leaves shown and
    // hasShown alone and a later one still writes the text.
    std::string text = fieldsText();
    if (hasShown && text == shown)
        return;
    shown = text;
    hasShown = true;

    std::string txt = std::string(widgetname) + ".txt";
    TclScript clear;
    clear.word(txt) << " delete 1.0 end";
    TCL_EVAL(interp, clear.c_str());
    // the text goes over in pieces that end at line ends, each at least PIECE long
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.size();
        if (end - start > PIECE) {
            // The search starts at the last character of a minimal piece: from start 0 it looks
            // from index 1021, and a newline right there ends the piece at 1022 characters. A rest
            // of 1022 or fewer goes over whole, as does one with no further newline.
            size_t nl = text.find('\n', start + PIECE - 1);
            end = nl == std::string::npos ? text.size() : nl + 1;
        }
        TclScript s;
        s.word(txt) << " insert end ";
        s.word(text.substr(start, end - start)) << " field";
        TCL_EVAL(interp, s.c_str());
        start = end;
    }
}

// argv[0] is the command itself and argc counts it. The answer or error text is left as the
// interpreter's result. A missing object or descriptor and an unknown command both give an error
// with empty text.
int TStructPanel::handleCommand(Tcl_Interp *interp, int argc, const char **argv)
{
    auto fail = [interp](const char *text) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
        return TCL_ERROR;
    };
    auto ok = [interp](const std::string &text) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
        return TCL_OK;
    };
    if (argc < 1)
        return fail("wrong argcount");
    std::unique_ptr<cStructDescriptor> desc = descriptorOf(object);
    if (!desc)
        return fail("");
    const char *cmd = argv[0];

    if (strcmp(cmd, "count") == 0) {
        if (argc != 1)
            return fail("wrong argcount");
        return ok(std::to_string(desc->getFieldCount()));
    }

    // These commands take exactly one argument, the field number. "value" is checked apart because
    // it may also take an array index.
    static const char *const onefield[] = {"type", "name", "typename", "arraysize", "enumname", "structname"};
    bool known = strcmp(cmd, "value") == 0;
    for (const char *c : onefield)
        if (strcmp(cmd, c) == 0)
            known = true;
    if (!known)
        return fail("");
    if (strcmp(cmd, "value") == 0 ? (argc != 2 && argc != 3) : argc != 2)
        return fail("wrong argcount");
    int field = atoi(argv[1]);

    if (strcmp(cmd, "type") == 0) {
        // Indexed by the descriptor's FT_ number, so the order of the names has to follow those
        // constants: type 3 answers "basic array". Numbers outside 0 to 5 answer "invalid".
        static const char *const types[] = {"basic", "special", "struct", "basic array", "special array", "struct array"};
        int t = desc->getFieldType(field);
        return ok(t >= 0 && t <= 5 ? types[t] : "invalid");
    }
    if (strcmp(cmd, "name") == 0) {
        const char *s = desc->getFieldName(field);
        return ok(s ? s : "");
    }
    if (strcmp(cmd, "typename") == 0) {
        const char *s = desc->getFieldTypeString(field);
        return ok(s ? s : "");
    }
    if (strcmp(cmd, "arraysize") == 0)
        return ok(std::to_string(desc->getArraySize(field)));
    if (strcmp(cmd, "enumname") == 0) {
        const char *s = desc->getFieldEnumName(field);
        return ok(s ? s : "");
    }
    if (strcmp(cmd, "structname") == 0) {
        const char *s = desc->getFieldStructName(field);
        return ok(s ? s : "");
    }
    // value
    int index = argc == 3 ? atoi(argv[2]) : 0;
    // The index defaults to 0, the same one writeFields() uses for fields that are not arrays.
    // Unlike in the panel's text, a failed conversion is reported here as an error.
    char value[VALUEBUF];
    value[0] = '\0';
    if (!desc->getFieldAsString(field, index, value, sizeof(value)))
        return fail("error in getFieldAsString()");
    return ok(value);
}
