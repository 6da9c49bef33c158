// Test scaffolding for code that draws random numbers through ev: a
// map-backed configuration and an application that holds a given set of
// generators and collects everything written to ev.
#ifndef CORVEX_TESTS_RNGTESTAPP_H
#define CORVEX_TESTS_RNGTESTAPP_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "envir/corvexapp.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/crng.h"

// Holds section/key/value triples; only the lookups the generators use do real work.
class MapConfig : public cConfiguration
{
  public:
    // Keys are exact, case-sensitive (section, key) pairs; a lookup in one section never falls
    // back to another.
    std::map<std::pair<std::string, std::string>, std::string> entries;

    // Setting the same pair again replaces the earlier value.
    void set(const char *section, const char *key, const std::string &value) { entries[{section, key}] = value; }
    const std::string *find(const char *section, const char *key)
    {
        // A null section or key is looked up as an empty string, because building a std::string
        // from a null pointer is undefined.
        auto it = entries.find({section ? section : "", key ? key : ""});
        // The pointer refers to the string inside the map, so it survives later insertions but not
        // removal of that entry or destruction of the map.
        return it == entries.end() ? nullptr : &it->second;
    }

    void initializeFrom(cConfiguration *) override {}
    int getNumSections() override { return 0; }
    const char *getSectionName(int) override { return nullptr; }
    bool exists(const char *s, const char *k) override { return find(s, k) != nullptr; }
    bool exists2(const char *s1, const char *s2, const char *k) override { return exists(s1, k) || exists(s2, k); }
    bool notFound() override { return false; }
    // Stored entries are ignored here: a key added with set() makes exists() true, yet this still
    // returns the caller's default.
    bool getAsBool(const char *, const char *, bool d) override { return d; }
    long getAsInt(const char *s, const char *k, long d) override
    {
        const std::string *v = find(s, k);
        // std::stol reads a leading decimal number, so "12abc" gives 12; text with no number, or
        // one too large for long, throws instead of falling back to d.
        return v ? std::stol(*v) : d;
    }
    double getAsDouble(const char *, const char *, double d) override { return d; }
    simtime_t getAsTime(const char *, const char *, simtime_t d) override { return d; }
    const char *getAsString(const char *, const char *, const char *d) override { return d; }
    // A null default becomes an empty string, since the std::string result cannot be built from
    // null.
    std::string getAsFilename(const char *, const char *, const char *d) override { return d ? d : ""; }
    std::string getAsFilenames(const char *, const char *, const char *d) override { return d ? d : ""; }
    const char *getAsCustom(const char *, const char *, const char *d) override { return d; }
    const char *getBaseDirectoryFor(const char *, const char *, const char *) override { return nullptr; }
    const char *getBaseDirectoryFor(const char *, const char *) override { return nullptr; }
    std::string getLocation(const char *, const char *, const char *) override { return ""; }
    std::string getLocation(const char *, const char *) override { return ""; }
    bool getAsBool2(const char *, const char *, const char *, bool d) override { return d; }
    long getAsInt2(const char *s1, const char *s2, const char *k, long d) override
    {
        // The first section wins: with 5 under s1 and 7 under s2 the result is 5, without the s1
        // entry it is 7, and with neither the second getAsInt returns d.
        return exists(s1, k) ? getAsInt(s1, k, d) : getAsInt(s2, k, d);
    }
    double getAsDouble2(const char *, const char *, const char *, double d) override { return d; }
    simtime_t getAsTime2(const char *, const char *, const char *, simtime_t d) override { return d; }
    const char *getAsString2(const char *, const char *, const char *, const char *d) override { return d; }
    std::string getAsFilename2(const char *, const char *, const char *, const char *d) override { return d ? d : ""; }
    std::string getAsFilenames2(const char *, const char *, const char *, const char *d) override { return d ? d : ""; }
    const char *getAsCustom2(const char *, const char *, const char *, const char *d) override { return d; }
    std::vector<cvx_string> getEntriesWithPrefix(const char *, const char *, const char *, const char *) override { return {}; }
    std::vector<cvx_string> getEntriesWithPrefix(const char *, const char *, const char *) override { return {}; }
    const char *fileName() const override { return "test.ini"; }
};

// Installed as ev.app for its lifetime; owns the generators it is given (TCorvexApp deletes them).
class RngTestApp : public TCorvexApp
{
  public:
    std::string output;

    explicit RngTestApp(std::vector<cRNG *> gens = {}) : TCorvexApp(nullptr, nullptr)
    {
        num_rngs = (int)gens.size();
        // One slot more than num_rngs is allocated and left unset, so loops must stop at num_rngs:
        // two generators fill slots 0 and 1 of three.
        rngs = new cRNG *[gens.size() + 1];
        // Only pointers are copied, so each generator must be a distinct heap object that the
        // caller does not delete.
        for (size_t i = 0; i < gens.size(); i++)
            rngs[i] = gens[i];
        // The previous ev.app is not saved, so instances must not overlap.
        ev.app = this;
    }
    ~RngTestApp() override
    {
        // This runs while output and the overrides below still exist, so text flushed now can
        // still be collected.
        ev.flushlastline();
        ev.app = nullptr;
        // the generators are deleted by TCorvexApp's destructor
    }

    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *str) override { output += str; }
    // Appends exactly n characters, so s needs no terminator and embedded zeros are kept.
    void sputn(const char *s, int n) override { output.append(s, n); }
    void flush() override {}
    // The buffer is left untouched, so a caller finds no input in it.
    bool gets(const char *, char *, int) override { return true; }
    int askYesNo(const char *) override { return -1; }
};

#endif
