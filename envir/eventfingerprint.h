// The fingerprint of a run: a checksum over its events, to tell whether a
// change to a model or to Corvex changed what a simulation does.
#ifndef CORVEX_ENVIR_EVENTFINGERPRINT_H
#define CORVEX_ENVIR_EVENTFINGERPRINT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/cmodule.h"
#include "sim/simtime.h"

/**
 * A 64-bit checksum over the events of a run, in event order. Each event
 * contributes two words: the bits of its simulation time (the IEEE 754
 * double) and the 64-bit FNV-1a hash of the full path of the module that
 * handles it:
 *
 *     h = 0xcbf29ce484222325
 *     for each event:  h = step(h, timebits);  h = step(h, fnv1a64(fullpath))
 *     step(h, x) = rotl64((h ^ x) * 0x9e3779b97f4a7c15, 27)
 *
 * Every step is a bijection of h, so two runs that differ in a single event
 * always differ in the fingerprint. The text form is 16 lower-case hex digits.
 *
 * The hashes of module paths are kept per module id while no module path
 * can have changed (cModule::pathChangeCount()), so that an event costs two
 * multiplications, not a path.
 */
class EventFingerprint
{
  private:
    static constexpr uint64_t INITIAL = 0xcbf29ce484222325ULL;
    uint64_t hash = INITIAL;
    unsigned long pathchanges = 0;     // cModule::pathChangeCount() that the cache is valid for
    std::vector<uint64_t> pathhashes;  // by module id; 0: not computed

    uint64_t pathHashOf(const cModule *mod)
    {
        unsigned id = (unsigned)mod->id();
        if (pathchanges == cModule::pathChangeCount() && id < pathhashes.size() && pathhashes[id])
            return pathhashes[id];
        return cachePathHash(mod);
    }
    uint64_t cachePathHash(const cModule *mod);

  public:
    static uint64_t step(uint64_t h, uint64_t x)
    {
        h = (h ^ x) * 0x9e3779b97f4a7c15ULL;
        return (h << 27) | (h >> 37);
    }
    // FNV-1a, 64 bits.
    static uint64_t pathHash(const char *path);

    // Starts again, for a new run.
    void reset();
    void addEvent(simtime_t t, const cModule *mod)
    {
        uint64_t bits;
        memcpy(&bits, &t, sizeof(bits));
        hash = step(hash, bits);
        hash = step(hash, pathHashOf(mod));
    }
    uint64_t value() const { return hash; }
    // 16 lower-case hex digits.
    std::string text() const { return toText(hash); }

    static std::string toText(uint64_t value);
    // Reads 1 to 16 hex digits (either case) with optional blanks around
    // them; false when the text is anything else.
    static bool parse(const char *text, uint64_t &value);
};

#endif
