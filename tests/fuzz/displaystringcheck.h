// Fuzzing checks of display strings: parses the input, checks that the
// text form is a fixed point (parsing it again gives the same tags and the
// same text), and edits the string with arguments that point into itself.
// Shared by the libFuzzer target and the unit test that replays kept inputs;
// a failed check traps.
#ifndef CORVEX_TESTS_FUZZ_DISPLAYSTRINGCHECK_H
#define CORVEX_TESTS_FUZZ_DISPLAYSTRINGCHECK_H
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sim/cdisplaystring.h"

inline void sameDisplayContent(const cDisplayString &a, const cDisplayString &b)
{
    // one tag with an empty name and no arguments has the text of no tags at all
    if (a.getNumTags() == 1 && !*a.getTagName(0) && a.getNumArgs(0) == 0 && b.getNumTags() == 0)
        return;
    if (a.getNumTags() != b.getNumTags())
        __builtin_trap();
    for (int i = 0; i < a.getNumTags(); i++) {
        if (strcmp(a.getTagName(i), b.getTagName(i)) != 0 || a.getNumArgs(i) != b.getNumArgs(i))
            __builtin_trap();
        for (int k = 0; k < a.getNumArgs(i); k++)
            if (strcmp(a.getTagArg(i, k), b.getTagArg(i, k)) != 0)
                __builtin_trap();
    }
}

inline void checkDisplayStringInput(const uint8_t *data, size_t size)
{
    // the first NUL ends the display string; the bytes after it drive the edits
    std::string input(reinterpret_cast<const char *>(data), size);
    std::string text = input.substr(0, input.find('\0'));
    std::string ops = text.size() < input.size() ? input.substr(text.size() + 1) : std::string();

    cDisplayString ds;
    ds.parse(text.c_str());
    std::string normal = ds.getString();

    cDisplayString again(normal.c_str());
    if (normal != again.getString())
        __builtin_trap();
    sameDisplayContent(ds, again);

    cDisplayString copy(ds);
    sameDisplayContent(ds, copy);

    for (size_t i = 0; i + 2 < ops.size(); i += 3) {
        int tag = (signed char)ops[i + 1] % 8;
        int arg = (signed char)ops[i + 2] % 20;
        switch ((uint8_t)ops[i] % 7) {
            case 0: ds.setTagArg(tag, arg, ds.getTagArg(tag ^ 1, arg)); break;
            case 1: ds.setTagArg(ds.getTagName(tag) ? ds.getTagName(tag) : "x", arg, ds.getTagArg(0, 0)); break;
            case 2: ds.insertTag(ds.getTagArg(tag, arg), arg); break;
            case 3: ds.removeTag(tag); break;
            case 4: ds.parse(ds.getTagArg(tag, arg)); break;
            case 5: ds.setTagArg("n", arg, (long)tag * 1000003L); break;
            case 6: {
                cDisplayString &self = ds;
                ds = self;
                ds = copy;
                break;
            }
        }
        // after every edit the text form must still read back as the same content
        cDisplayString check(ds.getString());
        sameDisplayContent(ds, check);
    }
}

#endif
