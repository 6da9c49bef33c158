/*
 * Computes the path hashes behind the fingerprint and converts its value to and from text.
 * pathHashOf() in the header answers from the cache and comes to cachePathHash() only on a miss or
 * after a path change.
 */
#include "envir/eventfingerprint.h"

#include <cctype>

uint64_t EventFingerprint::pathHash(const char *path)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char *p = (const unsigned char *)path; *p; p++) {
        h ^= *p;
        h *= 0x100000001b3ULL;
    }
    return h;
}

uint64_t EventFingerprint::cachePathHash(const cModule *mod)
{
    if (pathchanges != cModule::pathChangeCount()) {
        // Any path change makes all stored hashes doubtful, so they go back to 0, the mark for not
        // computed.
        pathhashes.assign(pathhashes.size(), 0);
        pathchanges = cModule::pathChangeCount();
    }
    uint64_t h = pathHash(mod->fullPath().c_str());
    int id = mod->id();
    if (id >= 0) {
        // Grows by half the old size as well: id 100 with 80 entries gives 100 + 1 + 40 = 141.
        if ((size_t)id >= pathhashes.size())
            pathhashes.resize((size_t)id + 1 + pathhashes.size() / 2, 0);
        pathhashes[id] = h;
    }
    return h;
}

void EventFingerprint::reset()
{
    hash = INITIAL;
    pathhashes.clear();
    pathchanges = cModule::pathChangeCount();
}

std::string EventFingerprint::toText(uint64_t value)
{
    char buf[17];
    for (int i = 15; i >= 0; i--, value >>= 4)
        buf[i] = "0123456789abcdef"[value & 15];
    buf[16] = '\0';
    return buf;
}

bool EventFingerprint::parse(const char *text, uint64_t &value)
{
    if (!text)
        return false;
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    uint64_t v = 0;
    int digits = 0;
    for (; isxdigit((unsigned char)*p); p++, digits++) {
        int d = isdigit((unsigned char)*p) ? *p - '0' : tolower((unsigned char)*p) - 'a' + 10;
        v = (v << 4) | (uint64_t)d;
    }
    while (*p == ' ' || *p == '\t')
        p++;
    // More than 16 digits would have shifted the first ones out of v; value stays untouched on
    // failure.
    if (*p || digits == 0 || digits > 16)
        return false;
    value = v;
    return true;
}
