// libFuzzer target: see tests/fuzz/displaystringcheck.h. Built and run by scripts/fuzz.sh.
#include "tests/fuzz/displaystringcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkDisplayStringInput(data, size);
    return 0;
}
