/*
 * Application shell around the global simulation object: it turns ini entries into options,
 * creates the scheduler, result managers and random number generators by class name, and serves
 * them to the running model. setup() reads the program-wide options and builds the long-lived
 * objects; readPerRunOptions() then prepares one run, and must come before startRun(), which hands
 * the simulation time limit on to the parallel synchronizer. While events run, checkTimeLimits()
 * ends the run by throwing, and endRun() and shutdown() take things down again. Most services test
 * for a null manager or configuration first, so they can be called when setup() stopped half way.
 * In a parallel run the synchronizer is also the scheduler, and the partition number feeds into
 * file names, unique numbers and generator seeding.
 */
#include "envir/corvexapp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "envir/arglist.h"
#include "envir/cxmldoccache.h"
#include "envir/envirutils.h"
#include "envir/fsutils.h"
#include "envir/resultmanagers.h"
#include "parsim/cparsimcomm.h"
#include "parsim/cparsimpartition.h"
#include "parsim/cparsimsynchr.h"
#include "sim/cclassregister.h"
#include "sim/ccoroutine.h"
#include "sim/cdefaultlist.h"
#include "sim/cmodule.h"
#include "sim/crng.h"
#include "sim/cxmlelement.h"
#include "sim/cscheduler.h"
#include "sim/csimulation.h"
#include "sim/carray.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cobject.h"
#include "sim/cregistrylists.h"

// Both pointers become the property of this object: the destructor deletes the argument list and
// the configuration.
TCorvexApp::TCorvexApp(ArgList *arglist, cConfiguration *conf) : args(arglist), config(conf)
{
    resetClock();
}

TCorvexApp::~TCorvexApp()
{
    delete args;
    delete config;
    delete xmlcache;
    delete outvectmgr;
    delete outscalarmgr;
    delete snapshotmgr;
    // Slots may be null if creating the generators stopped half way; deleting a null pointer does
    // nothing.
    for (int i = 0; i < num_rngs; i++)
        delete rngs[i];
    delete[] rngs;
    // the simulation must not go on pointing at a scheduler that is gone
    if (scheduler && simulation.scheduler() == scheduler)
        simulation.setScheduler(nullptr);
    delete parsimpartition;
    // In a parallel run parsimsynchronizer points to this same object, so it must not be deleted
    // separately.
    delete scheduler;
    delete parsimcomm;
}

// Creates an object by class name and checks that it has the required base class.
template <class T>
static T *createByClassName(const char *classname, const char *basename)
{
    // The object arrives as a cPolymorphic, and the cast decides whether it fits the role the
    // caller needs. An object of the wrong class is deleted before the throw, as nobody else holds
    // it. A null obj ends in the same error, because the cast of null is null.
    cPolymorphic *obj = createOne(classname);
    T *result = dynamic_cast<T *>(obj);
    if (!result) {
        delete obj;
        throw cRuntimeError("Class \"%s\" is not subclassed from %s", classname, basename);
    }
    return result;
}

// Errors are displayed here and not passed on, so a normal return does not mean success. The
// initialized flag tells: it stays false after an error and after -h, and shutdown() then does
// nothing.
void TCorvexApp::setup()
{
    if (args->argGiven('h')) {
        printHelp();
        return;
    }
    try {
        // Must come first: the stack size and the class names used below are filled in here.
        readOptions();

        // readOptions() limits the option to UINT_MAX / 1024, so the product fits an unsigned int:
        // with 32 bits the largest value is 4194303, giving 4294966272 bytes.
        cCoroutine::init(1024u * (unsigned)opt_total_stack_kb, 0);

        xmlcache = createXMLDocCache();

        outvectmgr = createByClassName<cOutputVectorManager>(opt_outputvectormanager_class.c_str(), "cOutputVectorManager");
        outscalarmgr = createByClassName<cOutputScalarManager>(opt_outputscalarmanager_class.c_str(), "cOutputScalarManager");
        snapshotmgr = createByClassName<cSnapshotManager>(opt_snapshotmanager_class.c_str(), "cSnapshotManager");

        if (opt_parsim) {
            parsimcomm = createByClassName<cParsimCommunications>(opt_parsimcomm_class.c_str(), "cParsimCommunications");
            parsimpartition = new cParsimPartition();
            parsimsynchronizer = createByClassName<cParsimSynchronizer>(opt_parsimsynch_class.c_str(), "cParsimSynchronizer");
            // One object in two roles: the synchronizer decides when the next event may run, so it
            // takes the scheduler's place and scheduler-class is not read for a parallel run.
            scheduler = parsimsynchronizer;
            // Partition and synchronizer are given their links to each other and to the transport
            // before communication starts.
            parsimpartition->attach(&simulation, parsimcomm, parsimsynchronizer);
            parsimsynchronizer->attachContext(&simulation, parsimpartition, parsimcomm);
            simulation.setScheduler(scheduler);
            parsimcomm->startCommunications();
            char prefix[64];
            snprintf(prefix, sizeof(prefix), "Proc %d/%d - ", getParsimProcId(), getParsimNumPartitions());
            titleprefix = prefix;
        }
        else {
            scheduler = createByClassName<cScheduler>(opt_scheduler_class.c_str(), "cScheduler");
            scheduler->setSimulation(&simulation);
            simulation.setScheduler(scheduler);
        }

        // With nullptr as default, a missing entry is meant to give an empty string, and no NED
        // file is loaded beforehand.
        std::string nedfiles = config->getAsFilenames("General", "preload-ned-files", nullptr);
        if (!nedfiles.empty()) {
            ev << "\n";
            WordTokenizer tokenizer(nedfiles.c_str());
            while (const char *word = tokenizer.nextToken()) {
                // The double @ has to be tested first, since such a word also begins with a single
                // @. "@@files.lst" keeps the current directory for the names in the list,
                // "@files.lst" takes them relative to the list file, and a plain word is a NED
                // file pattern.
                if (word[0] == '@' && word[1] == '@')
                    globAndLoadListFile(word + 2, true);
                else if (word[0] == '@')
                    globAndLoadListFile(word + 1, false);
                else if (word[0])
                    globAndLoadNedFile(word);
            }
        }
        // Set last, so that it holds only if every step above succeeded.
        initialized = true;
    }
    catch (cException &e) {
        // partitions already in touch must not wait for this one
        if (parsimpartition && getParsimNumPartitions() > 0)
            parsimpartition->broadcastError(&e);
        displayError(&e);
    }
}

void TCorvexApp::shutdown()
{
    if (!initialized)
        return;
    try {
        // The network goes first, while the partition links are still up. An error here skips
        // closeDown() and is displayed, not thrown.
        simulation.deleteNetwork();
        if (parsimpartition)
            parsimpartition->closeDown();
    }
    catch (cException &e) {
        displayError(&e);
    }
}

// Result managers, partition and scheduler are started before the simulation, so they are ready
// for whatever the model does as it starts. endRun() goes through the same parts in exactly the
// opposite order.
void TCorvexApp::startRun()
{
    resetClock();
    if (outvectmgr)
        outvectmgr->startRun();
    if (outscalarmgr)
        outscalarmgr->startRun();
    if (snapshotmgr)
        snapshotmgr->startRun();
    if (parsimpartition) {
        // The limit is the one readPerRunOptions() stored for this run; calling startRun() without
        // it would pass on the limit of an earlier run.
        parsimsynchronizer->setSimTimeLimit(opt_simtimelimit);
        parsimpartition->prepareRun();
    }
    if (scheduler)
        scheduler->startRun();
    simulation.startRun();
    ev.flushlastline();
}

void TCorvexApp::endRun()
{
    // every step runs, so that one failing file does not leave the others open;
    // the first failure is reported
    std::exception_ptr failure;
    // Runs one closing step and swallows its exception, keeping only the first one. Later failures
    // are often consequences of the first and are dropped.
    auto step = [&failure](const std::function<void()> &f) {
        try {
            f();
        }
        catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    step([] { simulation.endRun(); });
    step([this] { if (scheduler) scheduler->endRun(); });
    step([this] { if (parsimpartition) parsimpartition->concludeRun(); });
    step([this] { if (snapshotmgr) snapshotmgr->endRun(); });
    step([this] { if (outscalarmgr) outscalarmgr->endRun(); });
    step([this] { if (outvectmgr) outvectmgr->endRun(); });
    // Thrown only after the last step, so the caller still learns of the failure although the
    // other parts have been closed.
    if (failure)
        std::rethrow_exception(failure);
}

//---- run configuration

// The shell's own options are strict: a value that is not a valid bool or
// number stops the program (or the run) with an error naming the entry,
// instead of leaving the option at its default unnoticed.
static const char *optionText(cConfiguration *cfg, const char *section, const char *fallback, const char *key,
                              std::string &location)
{
    // The more specific section wins; fallback may be null when there is only one section to
    // search. The location is filled in only when an entry is found, so callers use it only with a
    // non-null result.
    for (const char *sec : {section, fallback}) {
        if (!sec)
            continue;
        const char *text = cfg->getAsCustom(sec, key, nullptr);
        if (text) {
            location = cfg->getLocation(sec, key);
            return text;
        }
    }
    return nullptr;
}

// Only validates; the value itself is read afterwards through getAsBool() or getAsBool2(). A
// missing or empty entry passes, which leaves the choice to the default handling there.
static void checkBoolOption(cConfiguration *cfg, const char *section, const char *fallback, const char *key)
{
    std::string location;
    const char *text = optionText(cfg, section, fallback, key, location);
    if (!text || !*text)
        return;
    // the first word decides, as in the ini file's own reading of bools
    std::string word;
    // The length cap cannot turn a bad word into a good one, as the longest valid word has five
    // letters. "yes please" is accepted by its first word; "True" is rejected, because the
    // comparison is case-sensitive.
    for (const char *s = text; *s && *s != ' ' && *s != '\t' && word.size() < 15; s++)
        word += *s;
    for (const char *valid : {"yes", "true", "on", "1", "no", "false", "off", "0"})
        if (word == valid)
            return;
    throw cRuntimeError("Configuration error: %s=%s is not a valid bool value, use true/false, on/off, yes/no or 0/1 (%s)",
                        key, text, location.c_str());
}

// Checks the form only, not the size; rangedIntOption() does that for options with limits. As with
// bools, a missing or empty entry passes.
static void checkIntOption(cConfiguration *cfg, const char *section, const char *fallback, const char *key)
{
    std::string location;
    const char *text = optionText(cfg, section, fallback, key, location);
    if (!text || !*text)
        return;
    const char *s = text;
    // A sign is taken only in front of decimal digits: "-12" and "0x1f" pass, while "-0x1f" stops
    // at the x and is rejected.
    bool hex = s[0] == '0' && s[1] == 'x';
    if (hex)
        s += 2;
    else if (*s == '-' || *s == '+')
        s++;
    const char *digits = s;
    while (hex ? isxdigit((unsigned char)*s) : isdigit((unsigned char)*s))
        s++;
    // At least one digit is needed, so "0x" and "-" fail. Blanks may follow the number, but
    // nothing else: "64 " passes and "64kb" does not.
    bool ok = s > digits;
    while (*s == ' ' || *s == '\t')
        s++;
    if (!ok || *s)
        throw cRuntimeError("Configuration error: %s=%s is not a valid integer (%s)", key, text, location.c_str());
}

// An integer option of [General] that must lie within [min, max]; what
// names the unit in the error, which names the entry too.
static long rangedIntOption(cConfiguration *cfg, const char *key, long defaultval, long min, long max, const char *what)
{
    // The range is tested on the long, before callers narrow the result to int. Without this a
    // large entry could wrap to a harmless looking number.
    long value = cfg->getAsInt("General", key, defaultval);
    if (value < min || value > max)
        throw cRuntimeError("Configuration error: %s=%s is out of range: %ld to %ld %s allowed (%s)", key,
                            cfg->getAsCustom("General", key, ""), min, max, what, cfg->getLocation("General", key).c_str());
    return value;
}

// The form of the bool and integer options is checked before any of them is read, so a mistyped
// value stops the program before options are applied.
void TCorvexApp::readOptions()
{
    cConfiguration *cfg = config;
    for (const char *key : {"ini-warnings", "distributed", "parallel-simulation", "fname-append-host", "debug-on-errors",
                            "perform-gc", "print-undisposed"})
        checkBoolOption(cfg, "General", nullptr, key);
    for (const char *key : {"total-stack-kb", "num-rngs"})
        checkIntOption(cfg, "General", nullptr, key);
    opt_ini_warnings = cfg->getAsBool("General", "ini-warnings", false);
    // the coroutine package takes the total in bytes, as an unsigned int
    opt_total_stack_kb = (int)rangedIntOption(cfg, "total-stack-kb", 0, 0, UINT_MAX / 1024, "kilobytes");
    if (cfg->getAsBool("General", "distributed", false))
        ev.printfmsg("Warning: config entry distributed= is obsolete (parallel simulation support was reimplemented for version 3.0)");
    opt_parsim = cfg->getAsBool("General", "parallel-simulation", false);
    // Only the class names needed for the chosen kind of run are read; the others keep their
    // previous value.
    if (opt_parsim) {
        opt_parsimcomm_class = cfg->getAsString("General", "parsim-communications-class", "cFileCommunications");
        opt_parsimsynch_class = cfg->getAsString("General", "parsim-synchronization-class", "cNullMessageProtocol");
    }
    else
        opt_scheduler_class = cfg->getAsString("General", "scheduler-class", "cSequentialScheduler");
    // Zero generators are allowed; rng() then throws for every index.
    opt_num_rngs = (int)rangedIntOption(cfg, "num-rngs", 1, 0, MAX_NUM_RNGS, "generators");
    opt_rng_class = cfg->getAsString("General", "rng-class", "cMersenneTwister");
    opt_outputvectormanager_class = cfg->getAsString("General", "outputvectormanager-class", "cFileOutputVectorManager");
    opt_outputscalarmanager_class = cfg->getAsString("General", "outputscalarmanager-class", "cFileOutputScalarManager");
    opt_snapshotmanager_class = cfg->getAsString("General", "snapshotmanager-class", "cFileSnapshotManager");
    opt_fname_append_host = cfg->getAsBool("General", "fname-append-host", false);
    // This and the next assignment set state outside this object, so they take effect for the
    // whole program.
    ev.debug_on_errors = cfg->getAsBool("General", "debug-on-errors", false);
    cDefaultList::doGC = cfg->getAsBool("General", "perform-gc", false);
    opt_print_undisposed = cfg->getAsBool("General", "print-undisposed", true);

    // the old seeding keys are ignored: say so once
    static const char *const oldkeys[] = {"random-seed", "gen0-seed", "gen1-seed", "gen2-seed", "gen3-seed"};
    bool found = false;
    // Both loops stop at the first hit, in whichever section it is, so the warning appears once
    // however many old keys there are.
    for (int i = 0; i < cfg->getNumSections() && !found; i++)
        for (const char *key : oldkeys)
            if (cfg->exists(cfg->getSectionName(i), key)) {
                found = true;
                break;
            }
    if (found)
        ev.printfmsg("Warning: config entries random-seed= and genX-seed= are obsolete!\n"
                     "THE SEEDS YOU SPECIFIED ARE NOT USED. Please update your ini file to the Corvex 3.0 Random Number Architecture.");
}

// Values come from the section of the run, with [General] as fallback. The method is written to be
// repeated: it clears the fingerprint state and replaces the generators of the previous run.
void TCorvexApp::readPerRunOptions(int run_nr)
{
    cConfiguration *cfg = config;
    const char *section = getRunSectionName(run_nr);
    checkBoolOption(cfg, section, "General", "pause-in-sendmsg");
    checkBoolOption(cfg, section, "General", "warnings");
    checkIntOption(cfg, section, "General", "netif-check-freq");

    opt_network_name = cfg->getAsString2(section, "General", "network", "default");
    opt_pause_in_sendmsg = cfg->getAsBool2(section, "General", "pause-in-sendmsg", false);
    opt_warnings = cfg->getAsBool2(section, "General", "warnings", true);
    opt_simtimelimit = cfg->getAsTime2(section, "General", "sim-time-limit", 0.0);
    // Zero stands for no limit, see checkTimeLimits(), so only negative values are refused. The
    // same goes for the CPU time limit below.
    if (opt_simtimelimit < 0)
        throw cRuntimeError("Configuration error: sim-time-limit=%s is not a valid time (%s)",
                            cfg->getAsString2(section, "General", "sim-time-limit", ""),
                            cfg->getLocation(section, "General", "sim-time-limit").c_str());
    double cpulimit = cfg->getAsTime2(section, "General", "cpu-time-limit", 0.0);
    if (cpulimit < 0)
        throw cRuntimeError("Configuration error: cpu-time-limit=%s is not a valid time (%s)",
                            cfg->getAsString2(section, "General", "cpu-time-limit", ""),
                            cfg->getLocation(section, "General", "cpu-time-limit").c_str());
    // a limit beyond what a long holds is no limit in practice
    opt_cputimelimit = cpulimit >= (double)LONG_MAX ? LONG_MAX : (long)cpulimit;
    opt_netifcheckfreq = cfg->getAsInt2(section, "General", "netif-check-freq", 1);
    // A static member of cModule, so the setting applies to all modules at once.
    cModule::pause_in_sendmsg = opt_pause_in_sendmsg;

    // Cleared before the entry is read; otherwise a run without a fingerprint entry would be
    // checked against the one of the run before.
    opt_fingerprint.clear();
    fingerprint.reset();
    const char *fp = cfg->getAsString2(section, "General", "fingerprint", "");
    // strspn() skips leading blanks, so an entry made up only of blanks counts as no fingerprint.
    if (fp && fp[strspn(fp, " \t")]) {
        if (!EventFingerprint::parse(fp, expectedfingerprint))
            throw cRuntimeError("Configuration error: fingerprint=%s is not a fingerprint (1 to 16 hex digits expected) (%s)",
                                fp, cfg->getLocation(section, "General", "fingerprint").c_str());
        // The parsed value is what gets compared; the text is kept for the mismatch message and
        // therefore trimmed, so that "  1a2b " is shown as "1a2b".
        opt_fingerprint = fp;
        opt_fingerprint.erase(0, opt_fingerprint.find_first_not_of(" \t"));
        opt_fingerprint.erase(opt_fingerprint.find_last_not_of(" \t") + 1);
    }

    // a broken generator must stop the run before any number is drawn
    cRNG *testrng = createByClassName<cRNG>(opt_rng_class.c_str(), "cRNG");
    // The tested generator is a throwaway instance, never handed to the model. It has to be freed
    // on failure too, hence the catch and rethrow.
    try {
        testrng->selfTest();
    }
    catch (...) {
        delete testrng;
        throw;
    }
    delete testrng;

    // Pointer and count are reset right after the delete, because the creation below may throw;
    // the destructor would otherwise delete the old generators a second time.
    for (int i = 0; i < num_rngs; i++)
        delete rngs[i];
    delete[] rngs;
    rngs = nullptr;
    num_rngs = 0;

    rngs = new cRNG *[opt_num_rngs];
    // The slots are nulled before num_rngs announces them. If creating or initializing generator 2
    // throws, the later slots are null and the array can still be cleaned up.
    for (int i = 0; i < opt_num_rngs; i++)
        rngs[i] = nullptr;
    num_rngs = opt_num_rngs;
    for (int i = 0; i < num_rngs; i++) {
        rngs[i] = createByClassName<cRNG>(opt_rng_class.c_str(), "cRNG");
        // Each generator learns the run number, its own index and its partition, which lets a
        // generator class choose a different stream for each combination.
        rngs[i]->initialize(run_nr, i, num_rngs, getParsimProcId(), getParsimNumPartitions(), cfg);
    }

    // The 32-bit number range is cut into equal parts, one per partition, so that partitions need
    // not ask each other. With 4 partitions a part is 1073741823 numbers and partition 2 starts at
    // 2147483646. Numbers stay unique across partitions as long as none draws more than its part.
    // A sequential run starts at 0.
    int numparts = getParsimNumPartitions();
    nextuniquenumber = numparts > 0 ? (unsigned long)getParsimProcId() * (4294967295UL / numparts) : 0;
}

// The value of an xmldoc("file", ...) reference with the file name made
// relative to the directory of the ini file that holds the entry.
static std::string resolveXmldocFileName(const std::string &value, const char *basedir)
{
    size_t p = value.find_first_not_of(" \t");
    if (p == std::string::npos || value.compare(p, 6, "xmldoc") != 0)
        return value;
    size_t after = p + 6;
    // A letter or digit right after the word makes it a longer name, such as xmldocs, which is not
    // this function and is returned unchanged.
    if (after < value.size() && isalnum((unsigned char)value[after]))
        return value;
    size_t open = value.find('"', after);
    if (open == std::string::npos)
        return value;
    // the closing quote is the first one not preceded by a lone backslash
    size_t close = std::string::npos;
    for (size_t i = open + 1; i < value.size(); i++) {
        if (value[i] != '"')
            continue;
        // Counts the backslashes directly before this quote, going back no further than the
        // opening one. In a\"b" the first quote has one backslash and is skipped, and the second
        // has none and closes the name.
        size_t bs = 0;
        for (size_t k = i; k > open + 1 && value[k - 1] == '\\'; k--)
            bs++;
        if (bs != 1) {
            close = i;
            break;
        }
    }
    if (close == std::string::npos)
        return value;
    // Only the text between the quotes is replaced, so a second argument survives. With base
    // directory /sim, xmldoc("net.xml", "/a") becomes xmldoc("/sim/net.xml", "/a").
    std::string fname = value.substr(open + 1, close - open - 1);
    std::string resolved = normalizeSeparators(joinDirAndFile(basedir ? basedir : ".", fname.c_str()).c_str());
    return value.substr(0, open + 1) + resolved + value.substr(close);
}

// An empty result means that there is no value, whether for lack of a configuration, an entry or a
// text in it. The run's own section is searched before [Parameters].
std::string TCorvexApp::getParameter(int run_no, const char *parname)
{
    if (!config)
        return std::string();
    const char *section = getRunSectionName(run_no);
    const char *value = config->getAsCustom2(section, "Parameters", parname, "");
    std::string result = value ? value : "";
    if (result.empty())
        return result;
    // Asked with the same two sections and key as the value, so that the directory belongs to the
    // entry the value came from, which may be in an included file.
    const char *basedir = config->getBaseDirectoryFor(section, "Parameters", parname);
    return resolveXmldocFileName(result, basedir);
}

bool TCorvexApp::getParameterUseDefault(int run_no, const char *parname)
{
    if (!config)
        return false;
    // The flag sits next to the parameter under its full name plus a suffix: for net.host.delay
    // the key is net.host.delay.use-default.
    std::string key = std::string(parname ? parname : "") + ".use-default";
    return config->getAsBool2(getRunSectionName(run_no), "Parameters", key.c_str(), false);
}

// A whole decimal number, possibly negative (a negative one is then reported as out of range).
static bool isDecimalNumber(const char *s)
{
    if (!s || !*s)
        return false;
    // A minus sign is skipped only if something follows it; a lone "-" reaches the loop and fails
    // there. A plus sign is not accepted.
    if (*s == '-' && s[1])
        s++;
    for (; *s; s++)
        if (!isdigit((unsigned char)*s))
            return false;
    return true;
}

// Translates the rng-k=g entries of a module into an array that maps its local index k to the
// global generator g. A module without such entries is left as it is.
void TCorvexApp::getRNGMappingFor(cModule *mod)
{
    if (!config)
        return;
    std::string path = mod->fullPath();
    std::vector<cvx_string> entries = config->getEntriesWithPrefix("General", path.c_str(), ".rng-");
    if (entries.empty())
        return;
    // the map grows to the highest local index; unset entries map to themselves
    std::vector<int> map;
    // The list holds pairs: the part of the key after ".rng-", then its value. The loop condition
    // makes sure that both halves are there.
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        const char *ktext = entries[i].c_str();
        const char *gtext = entries[i + 1].c_str();
        if (!isDecimalNumber(ktext) || !isDecimalNumber(gtext))
            throw cRuntimeError("Configuration error: rng-%s=%s of module %s: numeric RNG indices expected",
                                ktext, gtext, path.c_str());
        long k = strtol(ktext, nullptr, 10);
        long g = strtol(gtext, nullptr, 10);
        // Needs the generator count of the current run, so readPerRunOptions() must have run
        // before modules are mapped.
        if (g < 0 || g >= num_rngs)
            throw cRuntimeError("Configuration error: rng-%ld=%ld of module %s: RNG index out of range (num-rngs=%d)",
                                k, g, path.c_str(), num_rngs);
        // This bound also limits the growth of the map below; without it one entry with a huge
        // index would fill the memory.
        if (k < 0 || k > 99)
            throw cRuntimeError("Configuration error: rng-%ld=... of module %s: local RNG index out of supported range 0..99",
                                k, path.c_str());
        // Example: rng-2=5 on an empty map first grows it to 0, 1, 2 and then sets the last
        // element, giving 0, 1, 5.
        while ((long)map.size() <= k)
            map.push_back((int)map.size());
        map[k] = (int)g;
    }
    // At most 100 elements, so the count fits a short. The array is handed to the module and not
    // freed here.
    int *array = new int[map.size()];
    for (size_t i = 0; i < map.size(); i++)
        array[i] = map[i];
    mod->setRNGMap((short)map.size(), array);
}

// Reports through the reference arguments whether a vector is recorded and in which interval.
// Without a configuration or an interval entry, both times are 0.
void TCorvexApp::getOutVectorConfig(int run_no, const char *modname, const char *vecname,
                                    bool &enabled, double &starttime, double &stoptime)
{
    starttime = stoptime = 0;
    enabled = true;
    if (!config)
        return;
    const char *section = getRunSectionName(run_no);
    std::string key;
    key.reserve((modname ? strlen(modname) : 0) + (vecname ? strlen(vecname) : 0) + 16);
    key = modname ? modname : "";
    key += '.';
    key += vecname ? vecname : "";
    key += '.';
    // Both keys share the part up to the last dot, so only the tail is exchanged afterwards:
    // net.host.queue.enabled becomes net.host.queue.interval.
    size_t prefixlen = key.size();
    key += "enabled";
    enabled = config->getAsBool2(section, "OutVectors", key.c_str(), true);

    key.replace(prefixlen, std::string::npos, "interval");
    const char *text = config->getAsString2(section, "OutVectors", key.c_str(), nullptr);
    starttime = stoptime = 0;
    if (!text)
        return;
    // For "10..50" the part before the dots gives the start, 10, and the part after them the stop,
    // 50.
    const char *dots = strstr(text, "..");
    if (!dots)
        throw cRuntimeError("Error in output vector interval %s=%s -- contains no `..'", key.c_str(), text);
    std::string first(text, dots - text);
    const char *s = first.c_str();
    // The conversion moves the pointer past what it could read, so anything left over, as in
    // "10x..50", is an error and is not ignored.
    starttime = strToSimtime0(s);
    if (*s)
        throw cRuntimeError("Error in output vector interval %s=%s", key.c_str(), text);
    const char *rest = dots + 2;
    stoptime = strToSimtime0(rest);
    if (*rest)
        throw cRuntimeError("Error in output vector interval %s=%s", key.c_str(), text);
}

// Decides whether this partition creates the real module. In a sequential run, and for a module
// without a parent, the answer is always yes.
bool TCorvexApp::isModuleLocal(cModule *parentmod, const char *modname, int index)
{
    if (!opt_parsim || !parentmod)
        return true;
    char key[300];
    // A negative index means that the module is not part of a vector. The key is for example
    // net.host.partition-id, or net.host[3].partition-id with index 3.
    if (index < 0)
        snprintf(key, sizeof(key), "%s.%s.partition-id", parentmod->fullPath().c_str(), modname);
    else
        snprintf(key, sizeof(key), "%s.%s[%d].partition-id", parentmod->fullPath().c_str(), modname, index);
    // The default of -1 makes a missing entry end in the same error as a negative one. Partition
    // ids run from 0 to the number of partitions minus one.
    int id = config->getAsInt2(getRunSectionName(simulation.runNumber()), "Partitioning", key, -1);
    if (id < 0)
        throw cRuntimeError("incomplete or wrong partitioning: missing or invalid value for '%s'", key);
    if (id >= getParsimNumPartitions())
        throw cRuntimeError("wrong partitioning: value %d too large for '%s' (total partitions=%d)",
                            id, key, getParsimNumPartitions());
    return id == getParsimProcId();
}

cXMLElement *TCorvexApp::getXMLDocument(const char *filename, const char *path)
{
    // The cache may not exist yet if setup() did not get that far, so it is created on first use.
    if (!xmlcache)
        xmlcache = createXMLDocCache();
    cXMLElement *documentnode = xmlcache->getDocument(filename);
    // Without a path the caller gets the first child of the document node. With one, names in the
    // path are resolved in the context of the module being executed.
    if (!path)
        return documentnode->getFirstChild();
    ModNameParamResolver resolver(simulation.contextModule());
    return cXMLElement::getDocumentElementByPath(documentnode, path, &resolver);
}

cXMLDocCache *TCorvexApp::createXMLDocCache()
{
    return new cXMLDocCache();
}

std::string TCorvexApp::computedFingerprint() const
{
    return fingerprintEnabled() ? fingerprint.text() : std::string();
}

// Compares numbers, not texts, so the spelling of the expected fingerprint plays no part. The
// expected value comes from readPerRunOptions() and has meaning only if that run has a fingerprint
// entry.
bool TCorvexApp::verifyFingerprint(std::string &message) const
{
    std::string calculated = fingerprint.text();
    if (fingerprint.value() == expectedfingerprint) {
        message = "Fingerprint successfully verified: " + calculated;
        return true;
    }
    message = "Fingerprint mismatch! calculated: " + calculated + ", expected: " + opt_fingerprint;
    return false;
}

// In a parallel run every partition writes its own result files, named
// after it: corvex.sca becomes corvex-p0.sca, corvex-p1.sca and so on (the
// id goes before the extension, so that the files still look like what they
// are). Then "fname-append-host" appends host name and process id.
void TCorvexApp::processFileName(cvx_string &fname)
{
    if (opt_parsim && getParsimNumPartitions() > 0) {
        std::string name = fname.c_str();
        size_t base = name.find_last_of('/');
        base = base == std::string::npos ? 0 : base + 1;
        // A dot counts as the start of an extension only inside the file name and not as its first
        // character. For out.d/result the dot belongs to the directory and for .result it opens
        // the name, so both get the suffix at the end.
        size_t dot = name.find_last_of('.');
        std::string suffix = "-p" + std::to_string(getParsimProcId());
        if (dot == std::string::npos || dot <= base)
            name += suffix;
        else
            name.insert(dot, suffix);
        fname = name.c_str();
    }
    if (!opt_fname_append_host)
        return;
    // The variables are tried in this order and the first one that is set wins.
    const char *hostname = getenv("HOST");
    if (!hostname)
        hostname = getenv("HOSTNAME");
    if (!hostname)
        hostname = getenv("COMPUTERNAME");
    if (!hostname)
        throw cRuntimeError("Cannot append hostname to file name `%s': no HOST, HOSTNAME "
                            "or COMPUTERNAME (Windows) environment variable", fname.c_str());
    // With host node1 and process 4242, corvex.sca becomes corvex.sca.node1.4242; here the
    // addition goes to the very end, after the extension.
    std::string name = std::string(fname.c_str()) + "." + hostname + "." + std::to_string((int)getpid());
    fname = name.c_str();
}

//---- NED files

void TCorvexApp::globAndLoadNedFile(const char *fnamepattern)
{
    try {
        FilePatternExpander expander(fnamepattern);
        while (const char *fname = expander.nextFile()) {
            ev.printf("Loading NED file: %s\n", fname);
            simulation.loadNedFile(fname);
        }
    }
    catch (std::runtime_error &e) {
        // setup() catches cException, so a std::runtime_error from the pattern expander is turned
        // into the program's own error type to be displayed there.
        throw cRuntimeError("%s", e.what());
    }
}

void TCorvexApp::globAndLoadListFile(const char *fnamepattern, bool istemplistfile)
{
    // All names are collected before the first list is processed, because processing a list may
    // change the working directory while a relative pattern is still being expanded.
    std::vector<std::string> names;
    try {
        FilePatternExpander expander(fnamepattern);
        while (const char *fname = expander.nextFile())
            names.push_back(fname);
    }
    catch (std::runtime_error &e) {
        throw cRuntimeError("%s", e.what());
    }
    for (const std::string &fname : names)
        processListFile(fname.c_str(), istemplistfile);
}

void TCorvexApp::processListFile(const char *listfilename, bool istemplistfile)
{
    // Opened before any change of directory, since the name may be relative to the current one.
    FILE *f = fopen(listfilename, "r");
    if (!f)
        throw cRuntimeError("Cannot open list file '%s'", listfilename);
    // a device or a pipe could feed the loop below forever
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        throw cRuntimeError("Cannot read list file '%s': not a regular file", listfilename);
    }
    ev.printf("Processing listfile: %s\n", listfilename);

    // names inside a list file are relative to the list file unless told otherwise
    std::string dir = directoryPart(listfilename);
    // Lives outside the try block, so the directory is held for the whole loop, nested lists
    // included, and given back on return as well as on an exception.
    std::unique_ptr<DirectoryGuard> guard;
    try {
        if (!istemplistfile)
            guard.reset(new DirectoryGuard(dir.c_str()));
        char line[1024];
        while (fgets(line, sizeof(line), f)) {
            size_t len = strlen(line);
            // Strips both characters, so lists with Windows line ends work too. Without this the
            // carriage return would become part of the file name.
            while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
                line[--len] = '\0';
            if (len == 0 || line[0] == '#')
                continue;
            // A list may name further lists with the same @ and @@ notation as the preload entry,
            // which makes this method and globAndLoadListFile() call each other.
            if (line[0] == '@' && line[1] == '@')
                globAndLoadListFile(line + 2, true);
            else if (line[0] == '@')
                globAndLoadListFile(line + 1, false);
            else
                globAndLoadNedFile(line);
        }
        // fgets() returns null at the end of the file and on a read error alike; only ferror()
        // tells a truncated list from a complete one.
        if (ferror(f))
            throw cRuntimeError("Error reading list file '%s'", listfilename);
    }
    catch (...) {
        fclose(f);
        throw;
    }
    fclose(f);
}

int TCorvexApp::getParsimProcId()
{
    return parsimcomm ? parsimcomm->ownPartitionId() : 0;
}

// Zero means that there is no transport, that is, a sequential run; callers test for a value above
// zero before they use the partition id.
int TCorvexApp::getParsimNumPartitions()
{
    return parsimcomm ? parsimcomm->partitionCount() : 0;
}

void TCorvexApp::undisposedObject(cObject *obj)
{
    if (opt_print_undisposed)
        ::printf("undisposed: (%s) %s\n", obj->className(), obj->fullPath().c_str());
}

unsigned long TCorvexApp::getUniqueNumber()
{
    return nextuniquenumber++;
}

static const char *nz(const char *s)
{
    // Passing a null pointer for %s is undefined behaviour, so missing texts are printed as empty
    // ones.
    return s ? s : "";
}

void TCorvexApp::displayError(cException *e)
{
    // A module id of -1 marks an exception that is not tied to a module, and the message then
    // leaves out the module's class and path.
    if (e->moduleID() == -1)
        ev.printfmsg("Error: %s.", nz(e->message()));
    else
        ev.printfmsg("Error in module (%s) %s: %s.", nz(e->moduleClassName()), nz(e->moduleFullPath()), nz(e->message()));
}

void TCorvexApp::displayMessage(cException *e)
{
    if (e->moduleID() == -1)
        ev.printfmsg("%s.", nz(e->message()));
    else
        ev.printfmsg("Module (%s) %s: %s.", nz(e->moduleClassName()), nz(e->moduleFullPath()), nz(e->message()));
}

const char *TCorvexApp::getRunSectionName(int runnumber)
{
    // The name is rebuilt only when the run number changes. Every caller gets the same buffer, so
    // a pointer kept from an earlier call shows the new name after a call with another run number.
    // The test for an empty buffer covers a first call with -1.
    static char section[32] = "";
    static int lastrun = -1;
    if (runnumber != lastrun || !section[0]) {
        snprintf(section, sizeof(section), "Run %d", runnumber);
        lastrun = runnumber;
    }
    return section;
}

static void printComponentList(cArray *list, const char *heading)
{
    // An empty list prints nothing, not even its heading.
    if (list->items() == 0)
        return;
    ev << heading;
    for (cArray::Iterator it(*list); !it.end(); it++)
        ev << "    " << it()->name() << "\n";
    ev << "\n";
}

void TCorvexApp::printHelp()
{
    ev << "\n";
    ev << "Command line options:\n";
    ev << "  -h            Print this help and exit.\n";
    ev << "  -f <inifile>  Use the given ini file instead of corvex.ini. Multiple\n";
    ev << "                -f options are accepted to load several ini files.\n";
    ev << "  -u <ui>       Selects the user interface. Standard choices are Vudodu\n";
    ev << "                and Rovuv. To make a user interface available, you need\n";
    ev << "                to link the simulation executable with the vudodu/rovuv\n";
    ev << "                library, or load it as shared library via the -l option.\n";
    ev << "  -l <library>  Load the specified shared library (.so or .dll) on startup.\n";
    ev << "                The file name should be given without the .so or .dll suffix\n";
    ev << "                (it will be appended automatically.) The loaded module may\n";
    ev << "                contain simple modules, plugins, etc. Multiple -l options\n";
    ev << "                can be present.\n";
    ev << "\n";
    printInterfaceHelp();
    ev << "The following components are available:\n";
    printComponentList(networks, "  networks:\n");
    printComponentList(modtypes, "  module types:\n");
    printComponentList(channeltypes, "  channel types:\n");
    ev << "  transports for parallel runs (parsim-communications-class; -p<procId>,<numPartitions>):\n";
    for (const std::string &name : cParsimCommunications::builtInTransports())
        ev << "    " << name << "\n";
    ev << "\n";
    ev.flush();
}

// The generator stays the property of this object, and the pointer is good only until the next
// readPerRunOptions(), which deletes the whole set.
cRNG *TCorvexApp::rng(int k)
{
    if (k < 0 || k >= num_rngs)
        throw cRuntimeError("RNG index %d is out of range (num-rngs=%d, check the configuration)", k, num_rngs);
    return rngs[k];
}

void *TCorvexApp::registerOutputVector(const char *modulename, const char *vectorname, int tuple)
{
    // Without a manager the handle is null; the methods below accept such a handle and then do
    // nothing or report false.
    return outvectmgr ? outvectmgr->registerOutputVector(modulename, vectorname, tuple) : nullptr;
}

void TCorvexApp::deregisterOutputVector(void *vechandle)
{
    if (outvectmgr && vechandle)
        outvectmgr->deregisterOutputVector(vechandle);
}

bool TCorvexApp::recordInOutputVector(void *vechandle, simtime_t t, double value)
{
    return outvectmgr && vechandle ? outvectmgr->recordInOutputVector(vechandle, t, value) : false;
}

bool TCorvexApp::recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2)
{
    return outvectmgr && vechandle ? outvectmgr->recordInOutputVector(vechandle, t, value1, value2) : false;
}

void TCorvexApp::recordScalar(cModule *module, const char *name, double value)
{
    if (outscalarmgr)
        outscalarmgr->recordScalar(module, name, value);
}

void TCorvexApp::flushResultFiles() noexcept
{
    // The method is noexcept, and an exception leaving it would end the program, so write errors
    // are swallowed.
    try {
        if (outvectmgr)
            outvectmgr->flush();
        if (outscalarmgr)
            outscalarmgr->flush();
    }
    catch (...) {
    }
}

std::ostream *TCorvexApp::getStreamForSnapshot()
{
    // Unlike the recording methods this one cannot quietly do nothing, as the caller needs a
    // stream to write to.
    if (!snapshotmgr)
        throw cRuntimeError("Cannot write snapshot: no snapshot manager");
    return snapshotmgr->getStreamForSnapshot();
}

void TCorvexApp::releaseStreamForSnapshot(std::ostream *os)
{
    if (snapshotmgr)
        snapshotmgr->releaseStreamForSnapshot(os);
}

void TCorvexApp::resetClock()
{
    // elapsedtime adds up the finished stretches, and laststarted marks the beginning of the
    // current one. startClock() leaves the sum alone, so a run can be paused and resumed.
    simbegtime = simendtime = laststarted = Clock::now();
    elapsedtime = Clock::duration::zero();
}

void TCorvexApp::startClock()
{
    laststarted = Clock::now();
}

void TCorvexApp::stopClock()
{
    simendtime = Clock::now();
    elapsedtime += simendtime - laststarted;
    // Remembers the simulation time reached along with the wall clock time, so both describe the
    // same stop.
    simulatedtime = simulation.simTime();
}

double TCorvexApp::totalElapsed()
{
    // Meant for a running clock: 5 seconds from earlier stretches and 2 in the current one give 7.
    // After stopClock() the last stretch is already in the sum and would be counted twice.
    auto total = Clock::now() - laststarted + elapsedtime;
    return std::chrono::duration<double>(total).count();
}

// A limit of 0 switches that check off. Reaching a limit is reported by an exception, which has to
// be caught by whoever runs the events.
void TCorvexApp::checkTimeLimits()
{
    if (opt_simtimelimit != 0 && simulation.simTime() >= opt_simtimelimit)
        throw cTerminationException(eSIMTIME);
    if (opt_cputimelimit == 0)
        return;
    // reading the wall clock costs; in express mode do it on every second event only
    if (ev.disabled() && (simulation.eventNumber() & 1))
        return;
    // The cast drops the fraction, so a limit of 10 strikes once 10 full seconds have passed, not
    // at 9.9.
    if ((long)totalElapsed() >= opt_cputimelimit)
        throw cTerminationException(eREALTIME);
}

// An ending that came from another partition, or that every partition
// reached together, is not passed on again.
void TCorvexApp::stoppedWithTerminationException(cTerminationException *e)
{
    if (!parsimpartition || dynamic_cast<cReceivedTerminationException *>(e) ||
        parsimsynchronizer->runEndedEverywhere())
        return;
    parsimpartition->broadcastTermination(e);
}

void TCorvexApp::stoppedWithException(cException *e)
{
    // An error received from another partition is not sent out again; otherwise partitions would
    // keep passing it to each other.
    if (!parsimpartition || dynamic_cast<cReceivedException *>(e))
        return;
    parsimpartition->broadcastError(e);
}

//----

void Speedometer::start(simtime_t t)
{
    // Rates are zeroed along with the counter, so nothing from an earlier run shows until the
    // first interval is complete.
    events = 0;
    last_eventspersec = last_eventspersimsec = last_simsecpersec = 0;
    intvstart_walltime = Clock::now();
    intvstart_simtime = current_simtime = t;
    started = true;
}

void Speedometer::addEvent(simtime_t t)
{
    // Called per event, so it only counts and notes the time; the rates are worked out in
    // beginNewInterval().
    events++;
    current_simtime = t;
}

unsigned long Speedometer::millisecsInThisInterval() const
{
    return (unsigned long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - intvstart_walltime).count();
}

// Closes the current interval, keeps its rates in the last_ fields and opens the next one at the
// current time. These rates stay unchanged until the next call.
void Speedometer::beginNewInterval()
{
    unsigned long ms = millisecsInThisInterval();
    if (ms < 10 || events == 0) {
        // too short to measure
        last_eventspersec = last_eventspersimsec = last_simsecpersec = 0;
    }
    else {
        // Example: 500 events in 250 ms that advance the simulation by 2 seconds give 2000 events
        // per second, 8 simulated seconds per second and 250 events per simulated second.
        double secs = ms / 1000.0;
        double simdiff = current_simtime - intvstart_simtime;
        last_eventspersec = events / secs;
        last_simsecpersec = simdiff / secs;
        // Many events can share one simulation time, so the difference may be zero; the rate is
        // then given as 0 to avoid the division.
        last_eventspersimsec = simdiff == 0 ? 0 : events / simdiff;
    }
    intvstart_walltime = Clock::now();
    intvstart_simtime = current_simtime;
    events = 0;
}
