// libFuzzer target: reads the input as an ini file, then looks up keys the
// way module parameters and per-run options are looked up.
// Built and run by scripts/fuzz.sh.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "envir/cinifile.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/csimulation.h"

static std::string iniPath;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // errors must be thrown, not turned into process exits
    programRunning = true;
    simulation.init();
    char dirTemplate[] = "/tmp/corvex-inifuzz-XXXXXX";
    const char *dir = mkdtemp(dirTemplate);
    if (!dir)
        abort();
    // relative includes resolve inside the private directory
    if (chdir(dir) != 0)
        abort();
    iniPath = std::string(dir) + "/fuzz.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(iniPath.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);

    cIniFile *ini = new cIniFile();
    try {
        ini->readFile(iniPath.c_str());
    }
    catch (cRuntimeError &) {
    }

    for (const char *key : {"network", "net.node[3].rng-0", "**", "", "a.b.c"}) {
        ini->getAsString("General", key);
        ini->getAsBool(nullptr, key);
        ini->getAsInt2("Run 1", "General", key, 0);
        ini->getAsTime("General", key);
        ini->getAsFilenames("General", key);
        ini->getLocation(nullptr, key);
    }
    ini->getEntriesWithPrefix("Run 1", "General", "net.node", ".rng-");

    // every key found again in its own section, and used as a module path
    for (cIniFileIterator it(ini); !it.end(); it++) {
        std::string section = it.section(), key = it.entry();
        ini->getAsCustom(section.c_str(), key.c_str());
        ini->getAsDouble(nullptr, key.c_str());
        ini->getEntriesWithPrefix(section.c_str(), key.c_str(), ".rng-");
    }
    delete ini;
    return 0;
}
