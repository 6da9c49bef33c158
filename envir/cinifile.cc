/*
 * Reads ini files into one list of entries, kept in reading order and numbered by position, and
 * answers lookups of a key in a section. Reading works line by line and calls itself for includes;
 * each accepted key=value line is filed in the index of its section and in an index over all
 * sections. The typed getters share one lookup, which lets the earliest matching entry win, marks
 * it as accessed and leaves its outcome in the notfound flag. The two-section getters and
 * notFound() depend on that flag, so it has to be read before the next lookup. Filenames are
 * resolved against the directory of the file that holds the entry, not the current directory.
 */
#include "envir/cinifile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "envir/fsutils.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"

// Longest logical line, continuations included, without its line end.
static const size_t MAX_LINE = 1024;
// Includes nested deeper than this are surely a loop that the real-path check missed.
static const int MAX_INCLUDE_DEPTH = 64;

// Turns a null pointer into an empty string, because both building a std::string from null and
// printing null with %s are undefined.
static const char *nz(const char *s)
{
    return s ? s : "";
}

// Carriage returns are not blanks here; the reader strips them from the end of each physical line
// before blanks are skipped.
static bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

static const char *skipBlanks(const char *s)
{
    while (isBlank(*s))
        s++;
    return s;
}

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen() never reaches fclose().
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

// Keeps the real path of a file on the include stack while it is being read.
class ReadStackEntry
{
    // A reference to the reader's own stack. Objects of this class must be destroyed in reverse
    // order of creation, which the recursion of _readFile() gives, as the destructor removes
    // whatever is on top.
    std::vector<std::string> &stack;

  public:
    ReadStackEntry(std::vector<std::string> &st, const std::string &path) : stack(st) { stack.push_back(path); }
    // Runs also when reading ends with an exception, so a failed read leaves no stale path that
    // would make a later include look recursive.
    ~ReadStackEntry() { stack.pop_back(); }
};

// Two-section getters look up quietly and warn once at the end.
class WarningsOff
{
    bool &flag;
    // The earlier setting is restored rather than true, so warnings that were already off stay
    // off.
    bool saved;

  public:
    explicit WarningsOff(bool &w) : flag(w), saved(w) { flag = false; }
    ~WarningsOff() { flag = saved; }
};

}  // namespace

// Does not return, so the parser can use a pointer right after the check that reported it as null.
[[noreturn]] static void readError(const std::string &file, int lineno, const std::string &reason)
{
    throw cRuntimeError("Error reading `%s' line %d: %s", file.c_str(), lineno, reason.c_str());
}

// Gives an empty string when the path cannot be resolved, for example when the file does not
// exist. The include code relies on this and treats empty as not openable.
static std::string realPath(const char *path)
{
    // With a null buffer realpath() allocates the result itself, so it has to be released with
    // free().
    char *rp = realpath(path, nullptr);
    if (!rp)
        return std::string();
    std::string result = rp;
    free(rp);
    return result;
}

// Reads one physical line without its line feed; false at end of file.
// Stops early (too long) once the logical line cannot fit any more.
static bool readPhysicalLine(FILE *f, std::string &phys, size_t sofar, bool &toolong)
{
    phys.clear();
    toolong = false;
    // The first character is read separately to tell an empty line (true, with phys empty) from
    // the end of the file (false). A last line without a line feed is still returned as a line.
    int c = getc(f);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = getc(f)) {
        phys += (char)c;
        // sofar is the length already joined from earlier continued lines, so the limit applies to
        // the logical line. The caller makes the exact check after stripping carriage returns:
        // 1024 characters followed by "\r" pass here and there.
        if (sofar + phys.size() > MAX_LINE + 16) {  // room for trailing carriage returns
            toolong = true;
            return true;
        }
    }
    return true;
}

cIniFile::cIniFile()
{
}

cIniFile::~cIniFile() noexcept(false)
{
    clearContents();
}

// The indexes go before entries and sections because their keys are made from views of the strings
// stored there.
void cIniFile::clearContents()
{
    allIndex = sIndex();
    sectionIndex.clear();
    sectionIds.clear();
    entries.clear();
    sections.clear();
    files.clear();
    fname = nullptr;
}

// Does not clear what was read before: entries of a further file are added after the existing
// ones, and since the earliest match wins, the older ones take precedence. The section -1 means
// that no header has been seen yet.
void cIniFile::readFile(const char *filename)
{
    std::string name = nz(filename);  // the argument may be our own fileName()
    fname = name.c_str();
    _readFile(name.c_str(), -1, 0);
}

// A header that appears again, in the same file or another, gets the id of the first one, so its
// entries continue that section.
int cIniFile::_addSection(const std::string &name)
{
    auto it = sectionIds.find(name);
    if (it != sectionIds.end())
        return it->second;
    int id = (int)sections.size();
    sections.push_back(name);
    // The view is taken of the stored copy, not of the argument, which may be a temporary.
    sectionIds.emplace(std::string_view(sections.back()), id);
    // sectionIndex runs parallel to sections: the id of a section is its position in both.
    sectionIndex.emplace_back();
    return id;
}

// Appends the entry and files its id in two indexes, the one of its section and the one over all
// sections. Ids only grow, so each list of ids is in reading order, which _findEntry() relies on.
void cIniFile::_addEntry(int sectionId, const std::string &key, bool oldwildcards, const std::string &value,
                         bool hasraw, const std::string &raw, int fileId, int lineno)
{
    cPatternMatcher matcher;
    // Done before anything is stored, so a pattern that makes setPattern() throw leaves no
    // half-added entry.
    matcher.setPattern(key.c_str(), !oldwildcards, true, true);

    int id = (int)entries.size();
    entries.push_back(sEntry{sectionId, key, matcher, value, hasraw, hasraw ? raw : std::string(), fileId, lineno, false});
    const sEntry &e = entries.back();

    const char *literal = e.keypattern.literalText();
    // A key is plain when its pattern is literal text identical to the key as written. Only such
    // keys can be found by a direct comparison; the others have to go through the matcher.
    bool plain = literal && e.key == literal;
    for (sIndex *ix : {&sectionIndex[sectionId], &allIndex}) {
        // The cached candidate lists would lack the new entry, so they are dropped and rebuilt on
        // demand.
        ix->bySuffix.clear();
        ix->all.push_back(id);
        if (plain)
            ix->firstPlain.emplace(std::string_view(e.key), id);  // keeps the first one
        else
            ix->patterns.push_back(id);
    }
}

// Reads one file, and through recursion the files it includes. The section is passed by value: an
// included file starts in the section of its include line, but a header inside it does not change
// the section of the lines after the include.
void cIniFile::_readFile(const char *filename, int sectionId, int depth)
{
    std::string file = filename;  // may point into the including file's line

    // Kept in a local because includes append to files while this one is still being read.
    int fileId = (int)files.size();
    // Made absolute now, while the current directory is still the one the name is relative to;
    // includes change it later.
    std::string absname = normalizeSeparators(makeAbsolute(file.c_str()).c_str());
    files.push_back(sFile{absname, directoryPart(absname.c_str())});

    std::unique_ptr<FILE, FileCloser> f(fopen(file.c_str(), "r"));
    // On some platforms, Linux among them, fopen() succeeds on a directory and only the reads
    // fail, hence the explicit test.
    struct stat st;
    if (!f || fstat(fileno(f.get()), &st) != 0 || S_ISDIR(st.st_mode))
        throw cRuntimeError("Cannot open ini file `%s'", file.c_str());
    ReadStackEntry onStack(readStack, realPath(file.c_str()));

    int lineno = 0;

    bool oldwildcards = false;
    std::string line, phys;
    for (;;) {
        // assemble one logical line from physical lines ending in a backslash
        line.clear();
        bool toolong = false;
        bool any = false;
        while (readPhysicalLine(f.get(), phys, line.size(), toolong)) {
            any = true;
            lineno++;
            if (toolong)
                readError(file, lineno, "line too long, sorry");
            while (!phys.empty() && (phys.back() == '\r' || phys.back() == '\n'))
                phys.pop_back();
            line += phys;
            if (line.size() > MAX_LINE)
                readError(file, lineno, "line too long, sorry");
            // A backslash on the last line of a file just ends the loop at the next read, and what
            // has been collected is still parsed.
            if (line.empty() || line.back() != '\\')
                break;
            line.pop_back();
        }
        // getc() returns EOF for a read error as well as for the end of the file; without this
        // test a failing read would pass as a shorter file.
        if (ferror(f.get()))
            readError(file, lineno, strerror(errno));
        if (!any)
            break;

        // text after an embedded NUL byte is ignored
        const char *s = skipBlanks(line.c_str());

        // Has to come before the comment test, which would skip the line because of its '#'. The
        // mode affects only the keys after it in this file; it is a local variable, so included
        // files start without it.
        if (!strncmp(s, "#% old-wildcards", 16)) {
            ev.printf("\n*** Turned on old-wildcards mode for `%s'.\n\n", file.c_str());
            oldwildcards = true;
            continue;
        }
        if (!*s || *s == '#' || *s == ';')
            continue;

        // The blank is required so that keys such as "includes" or "include-path" are still read
        // as key=value lines.
        if (!strncmp(s, "include", 7) && isBlank(s[7])) {
            const char *p = skipBlanks(s + 7);
            const char *end = p;
            while (*end && !isBlank(*end))
                end++;
            // The name ends at the first blank, and the rest of the line is ignored.
            std::string incname(p, end - p);
            if (depth >= MAX_INCLUDE_DEPTH)
                readError(file, lineno, "includes nested too deeply");
            // the included name is relative to the including file
            DirectoryGuard guard(directoryPart(file.c_str()).c_str());
            std::string incpath = realPath(incname.c_str());
            // Only files still being read are on the stack, so the same file may be included twice
            // in a row, but not from within itself, directly or through others.
            if (!incpath.empty() && std::find(readStack.begin(), readStack.end(), incpath) != readStack.end())
                readError(file, lineno, "recursive include of `" + incname + "'");
            // a file that cannot be opened is reported with the include line that names it
            struct stat incst;
            if (incpath.empty() || stat(incname.c_str(), &incst) != 0 || S_ISDIR(incst.st_mode) ||
                access(incname.c_str(), R_OK) != 0)
                throw cRuntimeError("Cannot open ini file `%s' (included from %s line %d)", incname.c_str(),
                                    file.c_str(), lineno);
            // Opens the name from the directory of the including file. If a.ini includes
            // sub/b.ini, an include inside b.ini is then looked up relative to sub.
            _readFile(incname.c_str(), sectionId, depth + 1);
            // Later includes of this file use its name as given, so the previous directory has to
            // be in place again before the loop goes on.
            guard.restore();
            continue;
        }

        if (*s == '[') {
            const char *end = strchr(s, ']');
            if (!end)
                readError(file, lineno, "missing ']'");
            if (end == s + 1)
                readError(file, lineno, "section name should not be empty");
            // The name is taken exactly as written up to the first ']', inner blanks included;
            // text after the bracket is ignored.
            sectionId = _addSection(std::string(s + 1, end - s - 1));
            continue;
        }

        if (sectionId < 0)
            readError(file, lineno, "no section header (e.g. [General]) seen yet");
        // The first '=' separates key and value, so a value may contain further ones while a key
        // cannot.
        const char *eq = strchr(s, '=');
        const char *keyend = eq;
        while (keyend && keyend > s && isBlank(keyend[-1]))
            keyend--;
        if (!eq || keyend == s)
            readError(file, lineno, "line must have the form key=value");
        std::string key(s, keyend - s);

        const char *v = skipBlanks(eq + 1);
        std::string value, raw;
        bool hasraw = false;
        // The value of a quoted entry ends at the next quote, as there is no escape for one, and
        // anything behind it is ignored. For "a;b" the value is a;b, while raw keeps the quotes
        // around it.
        if (*v == '"') {
            const char *closing = strchr(v + 1, '"');
            if (!closing)
                readError(file, lineno, "no closing quote");
            value.assign(v + 1, closing - v - 1);
            raw.assign(v, closing - v + 1);
            hasraw = true;
        }
        else {
            // An unquoted value ends at the first ';' or '#', so "5 ; note" gives 5. Text that
            // contains either character has to be quoted.
            const char *end = v + strcspn(v, ";#");
            while (end > v && isBlank(end[-1]))
                end--;
            value.assign(v, end - v);
        }

        try {
            _addEntry(sectionId, key, oldwildcards, value, hasraw, raw, fileId, lineno);
        }
        catch (cRuntimeError &e) {
            // Adds the file and line to the message, which the pattern code does not know.
            readError(file, lineno, e.message());
        }
    }
}

//---- lookup

const cIniFile::sIndex *cIniFile::_findIndex(const char *section)
{
    // A null section means a search over the entries of all sections, while an unknown section
    // name gives null.
    if (!section)
        return &allIndex;
    auto it = sectionIds.find(section);
    return it == sectionIds.end() ? nullptr : &sectionIndex[it->second];
}

// Finds the earliest entry whose key equals or matches the given one, exact or wildcard alike.
// Sets notfound either way and marks a found entry as accessed.
cIniFile::sEntry *cIniFile::_findEntry(const char *section, const char *key)
{
    key = nz(key);
    const sIndex *ix = _findIndex(section);
    if (!ix) {
        notfound = true;
        return nullptr;
    }
    int found = INT_MAX;
    auto it = ix->firstPlain.find(key);
    if (it != ix->firstPlain.end())
        found = it->second;
    // a wildcard key written before the exact one hides it
    for (int id : ix->patterns) {
        // The ids ascend, so patterns beyond the exact match cannot win. With the exact key at id
        // 5 and patterns at 2 and 7, only pattern 2 is tried: if it matches, it is the result,
        // otherwise 5 is.
        if (id >= found)
            break;
        sEntry &e = entries[id];
        // The comparison of the text lets a caller find a wildcard entry by its own key as
        // written.
        if (e.key == key || e.keypattern.matches(key)) {
            found = id;
            break;
        }
    }
    if (found == INT_MAX) {
        notfound = true;
        return nullptr;
    }
    notfound = false;
    entries[found].accessed = true;
    return &entries[found];
}

// With raw set, a quoted value comes back with its quotes. The pointer refers to text inside the
// entry and is valid no longer than that.
const char *cIniFile::_getText(sEntry *e, bool raw)
{
    return raw && e->hasrawvalue ? e->rawvalue.c_str() : e->value.c_str();
}

std::string cIniFile::_resolveFilename(sEntry *e, const char *name)
{
    return normalizeSeparators(joinDirAndFile(files[e->file_id].directory.c_str(), name).c_str());
}

const char *cIniFile::getSectionName(int sectionId)
{
    return sectionId >= 0 && sectionId < (int)sections.size() ? sections[sectionId].c_str() : nullptr;
}

bool cIniFile::exists(const char *section, const char *key)
{
    return _findEntry(section, key) != nullptr;
}

// The second section is searched only if the first lacks the key, so notfound ends up describing
// the pair as a whole.
bool cIniFile::exists2(const char *section1, const char *section2, const char *key)
{
    return exists(section1, key) || exists(section2, key);
}

// Tells whether the last lookup failed, and resets the flag, so a second call in a row returns
// false.
bool cIniFile::notFound()
{
    bool result = notfound;
    notfound = false;
    return result;
}

//---- typed getters

bool cIniFile::getAsBool(const char *section, const char *key, bool defaultval)
{
    sEntry *e = _findEntry(section, key);
    if (!e) {
        if (warnings)
            ev.printf("Entry [%s]/%s= not in ini file, %s used as default\n", nz(section), nz(key), defaultval ? "true" : "false");
        return defaultval;
    }
    // The raw text is used, so a quoted "yes" still has its quotes, matches none of the words
    // below and gives the default with a message.
    const char *text = _getText(e, true);
    if (!*text)
        return defaultval;
    std::string word;
    // Only the first word counts. The length cap cannot turn a wrong word into a valid one, since
    // the longest accepted word has five characters.
    for (const char *s = text; *s && !isBlank(*s) && word.size() < 15; s++)
        word += *s;
    if (word == "yes" || word == "true" || word == "on" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "off" || word == "0")
        return false;
    // Printed even when warnings are off, as the entry exists. In a two-section lookup the second
    // section is not consulted in this case either.
    ev.printf("Entry [%s]/%s=: `%s' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n", nz(section), nz(key), text);
    return defaultval;
}

long cIniFile::getAsInt(const char *section, const char *key, long defaultval)
{
    sEntry *e = _findEntry(section, key);
    if (!e) {
        if (warnings)
            ev.printf("Entry [%s]/%s= not in ini file, %ld used as default\n", nz(section), nz(key), defaultval);
        return defaultval;
    }
    // A quoted number starts with the quote character, so nothing is converted and the default is
    // returned.
    const char *text = _getText(e, true);
    // strtol rather than sscanf: out-of-range numbers saturate instead of being undefined
    char *end;
    long result;
    // The conversion starts after the prefix: "0x1F" gives 31, and "0x" alone gives the default.
    // Other text is read as decimal, so "010" is 10 and "12abc" is 12.
    if (text[0] == '0' && text[1] == 'x') {
        result = (long)strtoul(text + 2, &end, 16);
        if (end == text + 2)
            return defaultval;
    }
    else {
        result = strtol(text, &end, 10);
        if (end == text)
            return defaultval;
    }
    return result;
}

double cIniFile::getAsDouble(const char *section, const char *key, double defaultval)
{
    sEntry *e = _findEntry(section, key);
    if (!e) {
        if (warnings)
            ev.printf("Entry [%s]/%s= not in ini file, %g used as default\n", nz(section), nz(key), defaultval);
        return defaultval;
    }
    const char *text = _getText(e, true);
    char *end;
    double result = strtod(text, &end);
    // Text that does not start with a number gives the default; trailing text is ignored, so
    // "2.5s" gives 2.5.
    return end == text ? defaultval : result;
}

simtime_t cIniFile::getAsTime(const char *section, const char *key, simtime_t defaultval)
{
    sEntry *e = _findEntry(section, key);
    if (!e) {
        if (warnings)
            ev.printf("Entry [%s]/%s= not in ini file, %g used as default\n", nz(section), nz(key), defaultval);
        return defaultval;
    }
    // The default serves only for a missing entry; what becomes of the text of an existing one is
    // up to strToSimtime().
    return strToSimtime(_getText(e, true));
}

const char *cIniFile::getAsString(const char *section, const char *key, const char *defaultval)
{
    sEntry *e = _findEntry(section, key);
    if (!e) {
        if (warnings)
            ev.printf("Entry [%s]/%s= not in ini file, \"%s\" used as default\n", nz(section), nz(key), nz(defaultval));
        // The caller's own pointer is handed back, so a null default comes back as null.
        return defaultval;
    }
    return e->value.c_str();
}

const char *cIniFile::getAsCustom(const char *section, const char *key, const char *defaultval)
{
    sEntry *e = _findEntry(section, key);
    if (!e) {
        if (warnings)
            ev.printf("Entry [%s]/%s= not in ini file, \"%s\" used as default\n", nz(section), nz(key), nz(defaultval));
        return defaultval;
    }
    // Unlike getAsString(), this keeps the quotes, so the caller can tell "5" in quotes from a
    // bare 5.
    return _getText(e, true);
}

std::string cIniFile::getAsFilename(const char *section, const char *key, const char *defaultval)
{
    sEntry *e = _findEntry(section, key);
    if (!e) {
        if (warnings)
            ev.printf("Entry [%s]/%s= not in ini file, \"%s\" used as default\n", nz(section), nz(key), nz(defaultval));
        // The default is not resolved against any directory, and null becomes an empty string.
        return nz(defaultval);
    }
    // An empty value stays empty; joining it would yield the name of the directory instead.
    if (e->value.empty())
        return "";
    return _resolveFilename(e, e->value.c_str());
}

std::string cIniFile::getAsFilenames(const char *section, const char *key, const char *defaultval)
{
    sEntry *e = _findEntry(section, key);
    if (!e) {
        if (warnings)
            ev.printf("Entry [%s]/%s= not in ini file, \"%s\" used as default\n", nz(section), nz(key), nz(defaultval));
        return nz(defaultval);
    }
    // the word splitting at start-up honours quotes, so a blank in the
    // directory must not split a resolved name
    bool quote = files[e->file_id].directory.find(' ') != std::string::npos;
    std::string result;
    cStringTokenizer tokenizer(e->value.c_str(), " ");
    while (const char *word = tokenizer.nextToken()) {
        // "@@" has to be tested first, as such a word also starts with a single "@". The prefix is
        // taken off before resolving and put back in front, so "@list" becomes "@" followed by the
        // resolved name of list.
        std::string prefix = !strncmp(word, "@@", 2) ? "@@" : word[0] == '@' ? "@" : "";
        std::string resolved = prefix + _resolveFilename(e, word + prefix.size());
        if (!result.empty())
            result += ' ';
        // The quotes enclose the prefix too. Testing the directory is enough, because the words
        // were split at blanks.
        result += quote ? "\"" + resolved + "\"" : resolved;
    }
    return result;
}

//---- locations

const char *cIniFile::getBaseDirectoryFor(const char *section, const char *key)
{
    // This is an ordinary lookup, so asking for the directory also marks the entry as accessed and
    // sets notfound.
    sEntry *e = _findEntry(section, key);
    return e ? files[e->file_id].directory.c_str() : nullptr;
}

const char *cIniFile::getBaseDirectoryFor(const char *section1, const char *section2, const char *key)
{
    const char *dir = getBaseDirectoryFor(section1, key);
    return dir ? dir : getBaseDirectoryFor(section2, key);
}

std::string cIniFile::getLocation(const char *section, const char *key)
{
    sEntry *e = _findEntry(section, key);
    if (!e)
        return "";
    return files[e->file_id].fname + ":" + std::to_string(e->lineno);
}

std::string cIniFile::getLocation(const char *section1, const char *section2, const char *key)
{
    // A location that was found contains at least a colon and a number, so an empty string can
    // only mean that the key is missing.
    std::string loc = getLocation(section1, key);
    return !loc.empty() ? loc : getLocation(section2, key);
}

//---- two-section getters

// Looks the key up in section1, then in section2, with the one-section
// getter get(section); warns once, naming both sections, when neither has it.
template <typename T, typename Getter>
T cIniFile::_getFromEither(const char *section1, const char *section2, const char *key, Getter get,
                           const std::string &defaulttext)
{
    T result;
    {
        // Ends with the block, so the test below sees the caller's setting again; it is restored
        // too if the getter throws.
        WarningsOff quiet(warnings);
        result = get(section1);
        // Whether to go on is decided by the flag the getter left behind, not by its result, since
        // an entry may hold the same value as the default.
        if (notfound)
            result = get(section2);
    }
    if (notfound && warnings)
        ev.printf("Ini file entry %s= not in [%s] or [%s], %s used as default\n", nz(key), nz(section1), nz(section2),
                  defaulttext.c_str());
    return result;
}

static std::string quoted(const char *s)
{
    return std::string("\"") + nz(s) + "\"";
}

// Formats a default for the warning text. Output beyond 63 characters is cut off, which is ample
// for the single %ld or %g passed here.
static std::string formatted(const char *fmt, ...)
{
    char buf[64];
    va_list va;
    va_start(va, fmt);
    vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    return buf;
}

bool cIniFile::getAsBool2(const char *section1, const char *section2, const char *key, bool defaultval)
{
    return _getFromEither<bool>(section1, section2, key,
                                [&](const char *sect) { return getAsBool(sect, key, defaultval); },
                                defaultval ? "true" : "false");
}

long cIniFile::getAsInt2(const char *section1, const char *section2, const char *key, long defaultval)
{
    return _getFromEither<long>(section1, section2, key,
                                [&](const char *sect) { return getAsInt(sect, key, defaultval); },
                                formatted("%ld", defaultval));
}

double cIniFile::getAsDouble2(const char *section1, const char *section2, const char *key, double defaultval)
{
    return _getFromEither<double>(section1, section2, key,
                                  [&](const char *sect) { return getAsDouble(sect, key, defaultval); },
                                  formatted("%g", defaultval));
}

simtime_t cIniFile::getAsTime2(const char *section1, const char *section2, const char *key, simtime_t defaultval)
{
    return _getFromEither<simtime_t>(section1, section2, key,
                                     [&](const char *sect) { return getAsTime(sect, key, defaultval); },
                                     formatted("%g", (double)defaultval));
}

const char *cIniFile::getAsString2(const char *section1, const char *section2, const char *key, const char *defaultval)
{
    return _getFromEither<const char *>(section1, section2, key,
                                        [&](const char *sect) { return getAsString(sect, key, defaultval); },
                                        quoted(defaultval));
}

std::string cIniFile::getAsFilename2(const char *section1, const char *section2, const char *key, const char *defaultval)
{
    return _getFromEither<std::string>(section1, section2, key,
                                       [&](const char *sect) { return getAsFilename(sect, key, defaultval); },
                                       quoted(defaultval));
}

std::string cIniFile::getAsFilenames2(const char *section1, const char *section2, const char *key, const char *defaultval)
{
    return _getFromEither<std::string>(section1, section2, key,
                                       [&](const char *sect) { return getAsFilenames(sect, key, defaultval); },
                                       quoted(defaultval));
}

const char *cIniFile::getAsCustom2(const char *section1, const char *section2, const char *key, const char *defaultval)
{
    return _getFromEither<const char *>(section1, section2, key,
                                        [&](const char *sect) { return getAsCustom(sect, key, defaultval); },
                                        quoted(defaultval));
}

//---- keys with a per-module suffix

std::vector<cvx_string> cIniFile::_getEntriesWithPrefix(const char *section, const char *keyprefix, const char *keysuffix)
{
    // Filled with pairs: the part of the key after prefix and suffix, then the value. For prefix
    // "net.host" and suffix ".par-", the key "net.host.par-3" contributes "3" and its value.
    std::vector<cvx_string> result;
    const sIndex *ix = _findIndex(section);
    if (!ix)
        return result;
    std::string suffix = nz(keysuffix);
    auto cached = ix->bySuffix.find(suffix);
    // The list depends only on the suffix, so calls for many modules with the same suffix share it
    // and skip the scan of all entries.
    if (cached == ix->bySuffix.end()) {
        std::vector<int> candidates;
        for (int id : ix->all) {
            const sEntry &e = entries[id];
            const char *literal = e.keypattern.literalText();
            // A coarse filter: a plain key must contain the suffix somewhere to qualify, while
            // patterns are kept regardless because a wildcard may cover it. The loop below makes
            // the real check.
            if (!(literal && e.key == literal) || e.key.find(suffix) != std::string::npos)
                candidates.push_back(id);
        }
        cached = ix->bySuffix.emplace(suffix, std::move(candidates)).first;
    }
    if (cached->second.empty())
        return result;
    std::string prefix = nz(keyprefix);
    std::string s = prefix + suffix;
    std::vector<std::string> rests;
    for (int id : cached->second) {
        sEntry &e = entries[id];
        std::string rest;
        if (e.key.compare(0, s.size(), s) == 0)
            rest = e.key.substr(s.size());
        else if (const char *r = e.keypattern.patternPrefixMatches(s.c_str(), (int)prefix.size()))
            rest = r;
        else
            continue;
        // Of several entries with the same rest the earliest is kept, as in _findEntry(); the
        // later ones are not marked as accessed.
        if (std::find(rests.begin(), rests.end(), rest) != rests.end())
            continue;
        e.accessed = true;
        rests.push_back(rest);
        result.emplace_back(rest.c_str());
        result.emplace_back(e.value.c_str());
    }
    return result;
}

std::vector<cvx_string> cIniFile::getEntriesWithPrefix(const char *section, const char *keyprefix, const char *keysuffix)
{
    return _getEntriesWithPrefix(section, keyprefix, keysuffix);
}

// Entries of section1 come first and hide those of section2 with the same rest. The hidden ones
// are still marked as accessed, since both sections are searched in full.
std::vector<cvx_string> cIniFile::getEntriesWithPrefix(const char *section1, const char *section2, const char *keyprefix, const char *keysuffix)
{
    std::vector<cvx_string> result = _getEntriesWithPrefix(section1, keyprefix, keysuffix);
    std::vector<cvx_string> more = _getEntriesWithPrefix(section2, keyprefix, keysuffix);
    size_t n1 = result.size();
    for (size_t i = 0; i + 1 < more.size(); i += 2) {
        bool seen = false;
        // Only the pairs from section1 need comparing, because the list from section2 has no
        // duplicates of its own.
        for (size_t k = 0; k < n1 && !seen; k += 2)
            seen = !strcmp(result[k].c_str(), more[i].c_str());
        if (!seen) {
            result.push_back(more[i]);
            result.push_back(more[i + 1]);
        }
    }
    return result;
}

//---- iterator

const char *cIniFileIterator::section() const
{
    // Like the other accessors here, this gives a neutral value at the end instead of indexing
    // past the entries.
    return end() ? "" : ini->sections[ini->entries[idx].section_id].c_str();
}

const char *cIniFileIterator::entry() const
{
    return end() ? "" : ini->entries[idx].key.c_str();
}

const char *cIniFileIterator::value() const
{
    return end() ? "" : ini->entries[idx].value.c_str();
}

const char *cIniFileIterator::baseDir() const
{
    return end() ? "" : ini->files[ini->entries[idx].file_id].directory.c_str();
}

const char *cIniFileIterator::fileName() const
{
    return end() ? "" : ini->files[ini->entries[idx].file_id].fname.c_str();
}

int cIniFileIterator::lineNumber() const
{
    return end() ? 0 : ini->entries[idx].lineno;
}

bool cIniFileIterator::accessed() const
{
    // True once a lookup has returned the entry. Reading it through the iterator does not set the
    // mark, so a walk over all entries can pick out those never asked for.
    return end() ? false : ini->entries[idx].accessed;
}
