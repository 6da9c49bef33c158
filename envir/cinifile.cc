// Placeholder reader: finds the file and answers every lookup with its default.
#include "envir/cinifile.h"

#include <cstdio>

#include "sim/cexception.h"

cIniFile::cIniFile() {}
cIniFile::~cIniFile() noexcept(false) { clearContents(); }
void cIniFile::readFile(const char *name)
{
    fname = name;
    FILE *f = fopen(name ? name : "", "r");
    if (!f)
        throw cRuntimeError("Cannot open ini file `%s'", name ? name : "");
    fclose(f);
}
void cIniFile::clearContents() { files.clear(); sections.clear(); entries.clear(); fname = nullptr; }
const char *cIniFile::getSectionName(int i) { return i >= 0 && i < (int)sections.size() ? sections[i].c_str() : nullptr; }
bool cIniFile::exists(const char *, const char *) { return false; }
bool cIniFile::exists2(const char *, const char *, const char *) { return false; }
bool cIniFile::notFound() { bool b = notfound; notfound = false; return b; }
bool cIniFile::getAsBool(const char *, const char *, bool d) { return d; }
long cIniFile::getAsInt(const char *, const char *, long d) { return d; }
double cIniFile::getAsDouble(const char *, const char *, double d) { return d; }
simtime_t cIniFile::getAsTime(const char *, const char *, simtime_t d) { return d; }
const char *cIniFile::getAsString(const char *, const char *, const char *d) { return d; }
std::string cIniFile::getAsFilename(const char *, const char *, const char *d) { return d ? d : ""; }
std::string cIniFile::getAsFilenames(const char *, const char *, const char *d) { return d ? d : ""; }
const char *cIniFile::getAsCustom(const char *, const char *, const char *d) { return d; }
const char *cIniFile::getBaseDirectoryFor(const char *, const char *, const char *) { return nullptr; }
const char *cIniFile::getBaseDirectoryFor(const char *, const char *) { return nullptr; }
std::string cIniFile::getLocation(const char *, const char *, const char *) { return ""; }
std::string cIniFile::getLocation(const char *, const char *) { return ""; }
bool cIniFile::getAsBool2(const char *, const char *, const char *, bool d) { return d; }
long cIniFile::getAsInt2(const char *, const char *, const char *, long d) { return d; }
double cIniFile::getAsDouble2(const char *, const char *, const char *, double d) { return d; }
simtime_t cIniFile::getAsTime2(const char *, const char *, const char *, simtime_t d) { return d; }
const char *cIniFile::getAsString2(const char *, const char *, const char *, const char *d) { return d; }
std::string cIniFile::getAsFilename2(const char *, const char *, const char *, const char *d) { return d ? d : ""; }
std::string cIniFile::getAsFilenames2(const char *, const char *, const char *, const char *d) { return d ? d : ""; }
const char *cIniFile::getAsCustom2(const char *, const char *, const char *, const char *d) { return d; }
std::vector<cvx_string> cIniFile::getEntriesWithPrefix(const char *, const char *, const char *, const char *) { return {}; }
std::vector<cvx_string> cIniFile::getEntriesWithPrefix(const char *, const char *, const char *) { return {}; }
const char *cIniFileIterator::section() const { return ""; }
const char *cIniFileIterator::entry() const { return ""; }
const char *cIniFileIterator::value() const { return ""; }
const char *cIniFileIterator::baseDir() const { return ""; }
const char *cIniFileIterator::fileName() const { return ""; }
int cIniFileIterator::lineNumber() const { return 0; }
bool cIniFileIterator::accessed() const { return false; }
