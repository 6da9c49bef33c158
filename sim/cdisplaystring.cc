/*
 * Keeps a display string in two forms, as text and as an array of tags with arguments, and
 * converts between them only when needed. parse() stores new text and sets needsparse; the tag
 * functions call ensureParsed() before they touch the array. Each edit ends in changed(), which
 * sets needsassemble and notifies the environment, and getString() then rebuilds the text. Tag
 * names and arguments either point into one shared buffer made by doParse() or are separate
 * allocations made by edits, so they are freed through releaseString().
 */
#include "sim/cdisplaystring.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/cenvir.h"
#include "sim/cvxstring.h"

// Tag names are never null, even when empty: getTagName() reserves null for a bad index.
static char *copyName(const char *s)
{
    if (!s)
        s = "";
    size_t n = strlen(s);
    char *p = new char[n + 1];
    memcpy(p, s, n + 1);
    return p;
}

// The terminating null also yields -1, so loops that look ahead for hex digits stop at the end of
// the string.
static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static void appendEscaped(std::string &out, const char *s)
{
    if (!s)
        return;
    for (; *s; s++) {
        unsigned char c = (unsigned char)*s;
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case ';':
            case ',':
            case '=':
            case '\\':
                // A backslash keeps these characters from being read as separators or escapes when
                // doParse() splits the text again.
                out += '\\';
                out += (char)c;
                break;
            default:
                // The code has exactly two digits and doParse() reads at most two, so a following
                // character is not swallowed: byte 0xE9 followed by 'a' becomes \xE9a and reads
                // back as the same two characters.
                if (c < 32 || c >= 128) {
                    char hex[8];
                    snprintf(hex, sizeof(hex), "\\x%2.2X", c);
                    out += hex;
                }
                else {
                    out += (char)c;
                }
        }
    }
}

//---- SharedText

cDisplayString::SharedText *cDisplayString::SharedText::last = nullptr;

cDisplayString::SharedText *cDisplayString::SharedText::share(const char *s)
{
    if (!s)
        s = "";
    // Only the most recently created text is compared, which makes runs of equal strings share one
    // block at the cost of a single strcmp().
    if (last && strcmp(last->text, s) == 0) {
        last->refs++;
        return last;
    }
    size_t n = strlen(s);
    // The counter and the characters share one raw block, n + 1 bytes from the offset of text,
    // which is why release() frees it with ::operator delete.
    void *mem = ::operator new(offsetof(SharedText, text) + n + 1);
    SharedText *t = static_cast<SharedText *>(mem);
    t->refs = 1;
    memcpy(t->text, s, n + 1);
    last = t;
    return t;
}

void cDisplayString::SharedText::release()
{
    if (--refs > 0)
        return;
    // last is not counted as a reference, so it must be cleared here; otherwise the next share()
    // would compare against freed memory.
    if (last == this)
        last = nullptr;
    ::operator delete(this);
}

//---- cDisplayString

cDisplayString::cDisplayString(const char *s)
{
    parse(s);
}

cDisplayString::cDisplayString(const cDisplayString &ds)
{
    // Only the text is taken over; the role and object of ds are not copied.
    parse(ds.getString());
}

cDisplayString::~cDisplayString()
{
    clearTags();
    delete[] text;
}

cDisplayString &cDisplayString::operator=(const cDisplayString &ds)
{
    if (this != &ds)
        parse(ds.getString());
    return *this;
}

cDisplayString &cDisplayString::operator=(const char *s)
{
    parse(s);
    return *this;
}

void cDisplayString::releaseString(char *s)
{
    // Strings inside the shared buffer are not allocations of their own; they go away with the
    // buffer in clearTags().
    if (s && !isInBuffer(s))
        delete[] s;
}

void cDisplayString::releaseTag(Tag &tag)
{
    releaseString(tag.name);
    tag.name = nullptr;
    for (int k = 0; k < tag.numargs; k++) {
        releaseString(tag.args[k]);
        tag.args[k] = nullptr;
    }
    tag.numargs = 0;
}

void cDisplayString::clearTags()
{
    // The tags are released while the buffer still exists, because releaseString() has to tell
    // buffer pointers from separate allocations.
    for (int i = 0; i < numtags; i++)
        releaseTag(tags[i]);
    delete[] tags;
    tags = nullptr;
    numtags = tagcapacity = 0;
    delete[] buffer;
    buffer = bufferend = nullptr;
}

void cDisplayString::growTagArray(int mincapacity)
{
    if (tagcapacity >= mincapacity)
        return;
    // At least doubles the capacity, so repeated insertions rarely copy: a request for 5 at
    // capacity 4 gives 8, while an empty array gets just what is asked for.
    int newcapacity = mincapacity < 2 * tagcapacity ? 2 * tagcapacity : mincapacity;
    Tag *newtags = new Tag[newcapacity]();
    // Copying a Tag hands over its pointers, so the strings now belong to the new array and the
    // old one is deleted without releasing them.
    for (int i = 0; i < numtags; i++)
        newtags[i] = tags[i];
    delete[] tags;
    tags = newtags;
    tagcapacity = newcapacity;
}

bool cDisplayString::parse(const char *s)
{
    if (!s)
        s = "";
    // Pending edits must reach the text first, or the comparison below would use outdated
    // contents.
    if (needsassemble)
        assemble();
    // an empty text form is stored as null; "" must count as equal to it
    if (strcmp(text ? text : "", s) == 0)
        return true;

    // copy first: s may point into this string's own buffers
    char *newtext = cvx_strdup(s);
    delete[] text;
    text = newtext;
    clearTags();
    // Splitting is put off until a tag is needed. The return value cannot wait for it, so
    // argumentsFit() works it out from the text alone.
    needsparse = true;
    bool ok = argumentsFit(text);
    changed();
    return ok;
}

// Whether no tag of the text has more than MAXARGS arguments (what doParse()
// would report), without splitting it.
bool cDisplayString::argumentsFit(const char *s)
{
    int numargs = 0;
    for (; *s; s++) {
        // Escaped characters are skipped as in doParse(), so an escaped comma does not count as an
        // argument separator.
        if (*s == '\\') {
            if (!*++s)
                break;
            if (*s == 'x')
                for (int i = 0; i < 2 && hexValue(s[1]) >= 0; i++)
                    s++;
        }
        else if (*s == ';')
            numargs = 0;
        else if (*s == '=')
            numargs = 1;
        else if (*s == ',' && ++numargs > MAXARGS)
            return false;
    }
    return true;
}

void cDisplayString::parsePending()
{
    // The result of doParse() is dropped here because parse() has already reported it through
    // argumentsFit().
    needsparse = false;
    doParse();
}

bool cDisplayString::doParse()
{
    // Splits a copy of the text in one pass. Separators become null characters, so names and
    // arguments are C strings inside the buffer: "p=10,20;i=box" gives tag p with "10" and "20"
    // and tag i with "box". An empty text gives no tags at all.
    clearTags();
    if (!text || !*text)
        return true;

    size_t len = strlen(text);
    buffer = new char[len + 1];  // unescaping never lengthens the text
    bufferend = buffer + len + 1;

    // escaped semicolons are counted too, which only oversizes the array
    int n = 1;
    for (const char *s = text; *s; s++)
        if (*s == ';')
            n++;
    tags = new Tag[n]();
    tagcapacity = n;

    numtags = 1;
    Tag *tag = &tags[0];
    tag->name = buffer;
    tag->numargs = 0;

    bool ok = true;
    char *d = buffer;
    for (const char *s = text; *s; s++) {
        if (*s == '\\') {
            s++;
            if (!*s)
                break;  // a lone trailing backslash is dropped
            switch (*s) {
                case 'b': *d++ = '\b'; break;
                case 'f': *d++ = '\f'; break;
                case 'n': *d++ = '\n'; break;
                case 'r': *d++ = '\r'; break;
                case 't': *d++ = '\t'; break;
                case 'x': {
                    int value = 0;
                    // Takes one or two hex digits and stops at the first other character, so \x4G
                    // is the character with code 4 followed by G.
                    for (int i = 0; i < 2 && hexValue(s[1]) >= 0; i++, s++)
                        value = value * 16 + hexValue(s[1]);
                    *d++ = (char)value;
                    break;
                }
                default: *d++ = *s;
            }
        }
        else if (*s == ';') {
            *d++ = '\0';
            // The index stays within the array, which was sized by counting the semicolons,
            // escaped or not, plus one.
            tag = &tags[numtags++];
            tag->name = d;
            tag->numargs = 0;
        }
        else if (*s == '=') {
            *d++ = '\0';
            tag->numargs = 1;
            tag->args[0] = d;
        }
        else if (*s == ',') {
            *d++ = '\0';
            if (tag->numargs < MAXARGS)
                tag->args[tag->numargs++] = d;
            else
                ok = false;  // what follows belongs to no argument
        }
        else {
            *d++ = *s;
        }
    }
    *d = '\0';
    return ok;
}

void cDisplayString::assemble() const
{
    // After parse() both flags are set, so the tags must be split from the current text before
    // that text is replaced below.
    ensureParsed();
    std::string out;
    for (int i = 0; i < numtags; i++) {
        const Tag &tag = tags[i];
        if (i > 0)
            out += ';';
        appendEscaped(out, tag.name);
        // A tag with one empty argument is written as "name=" and one without arguments as "name",
        // so the difference survives another parse.
        if (tag.numargs > 0) {
            out += '=';
            for (int k = 0; k < tag.numargs; k++) {
                if (k > 0)
                    out += ',';
                appendEscaped(out, tag.args[k]);
            }
        }
    }
    // This frees the previous text, so a pointer obtained earlier from getString() is no longer
    // valid.
    delete[] text;
    text = cvx_strdup(out.c_str());
    needsassemble = false;
}

const char *cDisplayString::getString() const
{
    if (needsassemble)
        assemble();
    return text ? text : "";
}

void cDisplayString::changed()
{
    needsassemble = true;
    // the receiver may read the string back, so this comes last
    switch (role) {
        case CONNECTION: ev.displayStringChanged((cGate *)object); break;
        case MODULE: ev.displayStringChanged((cModule *)object); break;
        case MODULE_BACKGROUND: ev.backgroundDisplayStringChanged((cModule *)object); break;
        default: break;
    }
}

int cDisplayString::findTag(const char *tagname) const
{
    ensureParsed();
    if (!tagname)
        tagname = "";
    // If the text names a tag twice, the first one is found and the later one can be reached only
    // by index.
    for (int i = 0; i < numtags; i++)
        if (strcmp(tags[i].name, tagname) == 0)
            return i;
    return -1;
}

const char *cDisplayString::getTagName(int tagindex) const
{
    ensureParsed();
    if (tagindex < 0 || tagindex >= numtags)
        return nullptr;
    return tags[tagindex].name;
}

int cDisplayString::getNumArgs(int tagindex) const
{
    ensureParsed();
    if (tagindex < 0 || tagindex >= numtags)
        return -1;
    return tags[tagindex].numargs;
}

const char *cDisplayString::getTagArg(int tagindex, int index) const
{
    ensureParsed();
    if (tagindex < 0 || tagindex >= numtags)
        return "";
    const Tag &tag = tags[tagindex];
    // A missing argument and an empty one both give ""; getNumArgs() tells them apart.
    if (index < 0 || index >= tag.numargs || !tag.args[index])
        return "";
    return tag.args[index];
}

bool cDisplayString::setTagArg(int tagindex, int index, const char *value)
{
    ensureParsed();
    if (tagindex < 0 || tagindex >= numtags || index < 0 || index >= MAXARGS)
        return false;
    if (!value)
        value = "";
    Tag &tag = tags[tagindex];

    // a longer argument list is a change of its own, even if the new value is empty
    bool grown = false;
    if (index >= tag.numargs) {
        // Skipped positions become null and read as empty: setting index 3 of a tag that has one
        // argument leaves 1 and 2 null, and the text gets "a=x,,,v".
        for (int k = tag.numargs; k <= index; k++)
            tag.args[k] = nullptr;
        tag.numargs = index + 1;
        grown = true;
    }

    const char *old = tag.args[index] ? tag.args[index] : "";
    if (strcmp(old, value) != 0) {
        char *copy = cvx_strdup(value);  // copy before release: value may be the old argument itself
        releaseString(tag.args[index]);
        tag.args[index] = copy;
    }
    else if (!grown) {
        return true;
    }
    changed();
    return true;
}

bool cDisplayString::setTagArg(const char *tagname, int index, const char *value)
{
    if (index < 0 || index >= MAXARGS)
        return false;  // refuse before creating the tag, so a failed call changes nothing
    int tagindex = findTag(tagname);
    // A new tag goes to the front. This path notifies twice, once for the tag and once for its
    // argument.
    if (tagindex < 0)
        tagindex = insertTag(tagname, 0);
    return setTagArg(tagindex, index, value);
}

bool cDisplayString::setTagArg(const char *tagname, int index, long value)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%ld", value);
    return setTagArg(tagname, index, buf);
}

int cDisplayString::insertTag(const char *tagname, int atindex)
{
    ensureParsed();
    // Tag names are kept unique here: an existing tag is returned where it stands, and atindex is
    // ignored.
    int existing = findTag(tagname);
    if (existing >= 0)
        return existing;

    if (atindex < 0)
        atindex = 0;
    if (atindex > numtags)
        atindex = numtags;
    char *name = copyName(tagname);  // before growing: tagname may point into this string
    growTagArray(numtags + 1);
    // Runs from the end, so each tag is copied before its slot is overwritten.
    for (int i = numtags; i > atindex; i--)
        tags[i] = tags[i - 1];
    Tag &tag = tags[atindex];
    tag.name = name;
    tag.numargs = 0;
    // After the shift this slot still holds the pointers of the tag that moved up; clearing them
    // leaves that tag as their only owner.
    for (int k = 0; k < MAXARGS; k++)
        tag.args[k] = nullptr;
    numtags++;
    changed();
    return atindex;
}

bool cDisplayString::removeTag(int tagindex)
{
    ensureParsed();
    if (tagindex < 0 || tagindex >= numtags)
        return false;
    // The strings are freed before the shift overwrites the only pointers to them. The stale copy
    // left in the last slot is harmless, since numtags no longer covers it.
    releaseTag(tags[tagindex]);
    for (int i = tagindex; i < numtags - 1; i++)
        tags[i] = tags[i + 1];
    numtags--;
    changed();
    return true;
}
