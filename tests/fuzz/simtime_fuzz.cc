// libFuzzer target: see tests/fuzz/simtimecheck.h. Built and run by scripts/fuzz.sh.
#include "tests/fuzz/simtimecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkSimtimeInput(data, size);
    return 0;
}
