// The abstract configuration interface through which every part of the
// program reads its settings. Per-run values are looked up in the run's own
// section first, then in a fallback section, with the two-section getters.
#ifndef CORVEX_SIM_CCONFIGURATION_H
#define CORVEX_SIM_CCONFIGURATION_H

#include <string>
#include <vector>

#include "sim/cobject.h"
#include "sim/cvxstring.h"
#include "sim/simtime.h"

// Separates code that reads settings from whatever stores them: only the destructor has a body
// here. Each typed getter has a one-section form and a form ending in 2 that takes a second
// section. The returned value alone cannot show whether the key was missing or held the same value
// as defaultval, so a caller that cares asks notFound() right after the lookup, before another one
// changes the answer.
class cConfiguration : public cPolymorphic
{
  public:
    // An overriding destructor may not have a stricter base specification than its own, so
    // noexcept(false) here is what lets implementations throw from theirs.
    virtual ~cConfiguration() noexcept(false) {}

    virtual void initializeFrom(cConfiguration *other) = 0;
    virtual int getNumSections() = 0;
    virtual const char *getSectionName(int sectionId) = 0;

    virtual bool exists(const char *section, const char *key) = 0;
    virtual bool exists2(const char *section1, const char *section2, const char *key) = 0;
    // Whether the last lookup found nothing; reading clears the flag.
    virtual bool notFound() = 0;

    // Default arguments come from the static type of the call, not from the override, so
    // implementations should repeat the same defaults.
    virtual bool getAsBool(const char *section, const char *key, bool defaultval = false) = 0;
    virtual long getAsInt(const char *section, const char *key, long defaultval = 0) = 0;
    virtual double getAsDouble(const char *section, const char *key, double defaultval = 0.0) = 0;
    virtual simtime_t getAsTime(const char *section, const char *key, simtime_t defaultval = 0.0) = 0;
    virtual const char *getAsString(const char *section, const char *key, const char *defaultval = "") = 0;
    // Returned by value: keep the string in a variable before using its c_str() beyond the calling
    // expression.
    virtual std::string getAsFilename(const char *section, const char *key, const char *defaultval = "") = 0;
    virtual std::string getAsFilenames(const char *section, const char *key, const char *defaultval = "") = 0;
    virtual const char *getAsCustom(const char *section, const char *key, const char *defaultval = nullptr) = 0;

    virtual const char *getBaseDirectoryFor(const char *section1, const char *section2, const char *key) = 0;
    virtual const char *getBaseDirectoryFor(const char *section, const char *key) = 0;
    virtual std::string getLocation(const char *section1, const char *section2, const char *key) = 0;
    virtual std::string getLocation(const char *section, const char *key) = 0;

    virtual bool getAsBool2(const char *section1, const char *section2, const char *key, bool defaultval = false) = 0;
    virtual long getAsInt2(const char *section1, const char *section2, const char *key, long defaultval = 0) = 0;
    virtual double getAsDouble2(const char *section1, const char *section2, const char *key, double defaultval = 0.0) = 0;
    virtual simtime_t getAsTime2(const char *section1, const char *section2, const char *key, simtime_t defaultval = 0.0) = 0;
    // The 2 in the name is needed: as an overload, a call with three strings could equally mean
    // section, key and default.
    virtual const char *getAsString2(const char *section1, const char *section2, const char *key, const char *defaultval = "") = 0;
    virtual std::string getAsFilename2(const char *section1, const char *section2, const char *key, const char *defaultval = "") = 0;
    virtual std::string getAsFilenames2(const char *section1, const char *section2, const char *key, const char *defaultval = "") = 0;
    virtual const char *getAsCustom2(const char *section1, const char *section2, const char *key, const char *defaultval = nullptr) = 0;

    // Pairs (rest of key, value) for keys of the form keyprefix + keysuffix + rest.
    virtual std::vector<cvx_string> getEntriesWithPrefix(const char *section1, const char *section2, const char *keyprefix, const char *keysuffix) = 0;
    virtual std::vector<cvx_string> getEntriesWithPrefix(const char *section, const char *keyprefix, const char *keysuffix) = 0;

    // Alone among these functions it is const; lookups need a non-const reference or pointer.
    virtual const char *fileName() const = 0;
};

#endif
