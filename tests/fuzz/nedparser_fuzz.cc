// libFuzzer entry for the NED parser and the validators: any input must end
// in error lines or a tree, never in a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ned/nedbasicvalidator.h"
#include "ned/neddtdvalidator.h"
#include "ned/nedelements.h"
#include "ned/nederror.h"
#include "ned/nedparser.h"

static void parseAndCheck(const uint8_t *data, size_t size, bool parseExpressions, bool keepSource)
{
    clearNedErrors();
    NEDParser parser;
    parser.setParseExpressions(parseExpressions);
    parser.setKeepSource(keepSource);
    parser.parseText(reinterpret_cast<const char *>(data), size, "fuzz.ned");
    std::unique_ptr<NedFileNode> tree(parser.takeTree());
    if (!tree)
        __builtin_trap();
    // trees from the parser never hold what the validators treat as internal errors
    NEDDTDValidator dtd;
    dtd.validate(tree.get());
    if (parseExpressions) {
        NEDBasicValidator basic;
        basic.validate(tree.get());
    }
    clearNedErrors();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    parseAndCheck(data, size, true, false);
    parseAndCheck(data, size, false, true);
    return 0;
}
