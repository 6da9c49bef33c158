// The ini file reader: sections in brackets, key=value lines, comments,
// includes and line continuation. Keys may be wildcard patterns; lookups
// return the first matching entry in file order.
#ifndef CORVEX_ENVIR_CINIFILE_H
#define CORVEX_ENVIR_CINIFILE_H

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "envir/cpatternmatcher.h"
#include "sim/cconfiguration.h"

/**
 * Reads one or more ini files into one set of sections and entries. Returned
 * strings stay valid until clearContents(); lookups mark entries accessed.
 * Every read error is a cRuntimeError naming the file and line.
 */
class cIniFile : public cConfiguration
{
    friend class cIniFileIterator;

  private:
    struct sFile {
        std::string fname;  // absolute, normalised
        std::string directory;
    };
    struct sEntry {
        int section_id;
        std::string key;
        cPatternMatcher keypattern;
        std::string value;
        bool hasrawvalue;
        std::string rawvalue;  // a quoted value with its quotes
        int file_id;
        int lineno;
        bool accessed;
    };
    // Lookup index of one section (or of all sections): a key that is a plain
    // literal can only be found by hashing, so only the wildcard keys that
    // come before the first exact hit need pattern matching.
    struct sIndex {
        std::vector<int> all;  // every entry, in reading order
        std::unordered_map<std::string_view, int> firstPlain;
        std::vector<int> patterns;  // entries that need matching, in reading order
        // per key suffix asked for by getEntriesWithPrefix (".rng-" for every
        // module created): the entries that may end in it, in reading order --
        // the patterns, and the plain keys that contain it
        mutable std::unordered_map<std::string, std::vector<int>> bySuffix;
    };

    // deques: returned char pointers must survive later additions
    cvx_string fname;
    std::deque<sFile> files;
    std::deque<std::string> sections;
    std::deque<sEntry> entries;
    std::unordered_map<std::string_view, int> sectionIds;
    std::vector<sIndex> sectionIndex;
    sIndex allIndex;
    std::vector<std::string> readStack;  // real paths of the files being read, against include cycles
    bool warnings = false;
    bool notfound = false;

    void _readFile(const char *fname, int section_id, int depth);
    int _addSection(const std::string &name);
    void _addEntry(int section_id, const std::string &key, bool oldwildcards, const std::string &value,
                   bool hasraw, const std::string &raw, int file_id, int lineno);
    const sIndex *_findIndex(const char *section);
    sEntry *_findEntry(const char *section, const char *key);
    const char *_getText(sEntry *e, bool raw);
    std::string _resolveFilename(sEntry *e, const char *fname);
    std::vector<cvx_string> _getEntriesWithPrefix(const char *section, const char *keyprefix, const char *keysuffix);
    template <typename T, typename Getter>
    T _getFromEither(const char *section1, const char *section2, const char *key, Getter get,
                     const std::string &defaulttext);

  public:
    cIniFile();
    cIniFile(const cIniFile &) = delete;
    cIniFile &operator=(const cIniFile &) = delete;
    virtual ~cIniFile() noexcept(false);

    void readFile(const char *fname);
    void clearContents();
    void setWarnings(bool w) { warnings = w; }

    void initializeFrom(cConfiguration *other) override {}
    int getNumSections() override { return (int)sections.size(); }
    const char *getSectionName(int sectionId) override;
    bool exists(const char *section, const char *key) override;
    bool exists2(const char *section1, const char *section2, const char *key) override;
    bool notFound() override;

    bool getAsBool(const char *section, const char *key, bool defaultval = false) override;
    long getAsInt(const char *section, const char *key, long defaultval = 0) override;
    double getAsDouble(const char *section, const char *key, double defaultval = 0.0) override;
    simtime_t getAsTime(const char *section, const char *key, simtime_t defaultval = 0.0) override;
    const char *getAsString(const char *section, const char *key, const char *defaultval = "") override;
    std::string getAsFilename(const char *section, const char *key, const char *defaultval = "") override;
    std::string getAsFilenames(const char *section, const char *key, const char *defaultval = "") override;
    const char *getAsCustom(const char *section, const char *key, const char *defaultval = nullptr) override;

    const char *getBaseDirectoryFor(const char *section1, const char *section2, const char *key) override;
    const char *getBaseDirectoryFor(const char *section, const char *key) override;
    std::string getLocation(const char *section1, const char *section2, const char *key) override;
    std::string getLocation(const char *section, const char *key) override;

    bool getAsBool2(const char *section1, const char *section2, const char *key, bool defaultval = false) override;
    long getAsInt2(const char *section1, const char *section2, const char *key, long defaultval = 0) override;
    double getAsDouble2(const char *section1, const char *section2, const char *key, double defaultval = 0.0) override;
    simtime_t getAsTime2(const char *section1, const char *section2, const char *key, simtime_t defaultval = 0.0) override;
    const char *getAsString2(const char *section1, const char *section2, const char *key, const char *defaultval = "") override;
    std::string getAsFilename2(const char *section1, const char *section2, const char *key, const char *defaultval = "") override;
    std::string getAsFilenames2(const char *section1, const char *section2, const char *key, const char *defaultval = "") override;
    const char *getAsCustom2(const char *section1, const char *section2, const char *key, const char *defaultval = nullptr) override;

    std::vector<cvx_string> getEntriesWithPrefix(const char *section1, const char *section2, const char *keyprefix, const char *keysuffix) override;
    std::vector<cvx_string> getEntriesWithPrefix(const char *section, const char *keyprefix, const char *keysuffix) override;

    const char *fileName() const override { return fname.c_str(); }
};

/**
 * Walks all entries of an ini file in reading order.
 */
class cIniFileIterator
{
  private:
    cIniFile *ini;
    int idx = 0;

  public:
    explicit cIniFileIterator(cIniFile *inifile) : ini(inifile) {}
    void reset() { idx = 0; }
    bool end() const { return idx >= (int)ini->entries.size(); }
    cIniFileIterator &operator++(int) { if (!end()) idx++; return *this; }
    const char *section() const;
    const char *entry() const;
    const char *value() const;
    const char *baseDir() const;
    const char *fileName() const;
    int lineNumber() const;
    bool accessed() const;
};

#endif
