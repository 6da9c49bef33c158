/*
 * Holds a source text as numbered lines and cuts regions and comments out of it. Loading, from a
 * file or from memory, leaves line feeds as the only line ends and finishes in indexText(), which
 * builds the tables of line offsets, columns, indents and line kinds. The lookups turn lines and
 * columns into offsets through these tables, so they must be rebuilt whenever the text changes.
 * The comment lookups walk whole lines by kind and indent, then filter the text they found through
 * stripComment().
 */
#include "ned/nedsourcebuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

static bool isBlankChar(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// What comment texts keep of white space: form feeds and vertical tabs are
// not valid in a comment attribute.
static bool isCommentSpaceChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool NEDSourceBuffer::readFile(const char *path, long long maxsize, std::string *why)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        if (why)
            *why = "not a regular file";
        return false;
    }
    auto tooLarge = [&](long long size) {
        // A negative maxsize turns the limit off; a size equal to the limit still passes.
        if (maxsize < 0 || size <= maxsize)
            return false;
        if (why)
            *why = "file too large (" + std::to_string(size) + " bytes; at most " + std::to_string(maxsize) + " allowed)";
        return true;
    };
    if (tooLarge((long long)st.st_size)) {
        fclose(f);
        return false;
    }
    // read straight into the text (a large file is copied once), in steps
    // from the size reported: the file may grow or shrink while being read
    std::string data;
    size_t have = 0;
    size_t want = (size_t)st.st_size + 1;  // a read that fills it all was short of the end
    // For a 100-byte file want is 101: reading 100 bytes ends the loop, while a file that has
    // grown fills all 101 and gets room for 65536 more.
    for (;;) {
        data.resize(want);
        size_t n = fread(&data[have], 1, want - have, f);
        have += n;
        if (tooLarge((long long)have)) {  // it grew while being read
            fclose(f);
            return false;
        }
        if (have < want)
            break;
        want = have + 65536;
    }
    data.resize(have);
    bool failed = ferror(f) != 0;
    fclose(f);
    // As with a failed open, why is left untouched, and parseFile() then reports the error without
    // a reason.
    if (failed)
        return false;
    if (memchr(data.data(), '\r', data.size())) {
        setText(data.data(), data.size());
    }
    else {
        text_ = std::move(data);  // a large file is not copied once more
        indexText();
    }
    return true;
}

void NEDSourceBuffer::setText(const char *data, size_t len)
{
    text_.clear();
    if (!memchr(data, '\r', len)) {
        text_.assign(data, len);
    }
    else {
        // The extra byte is room for the line feed that indexText() may append.
        text_.reserve(len + 1);
        for (size_t i = 0; i < len; i++) {
            char c = data[i];
            // A CR LF pair and a lone CR each become one line feed: "a\r\nb\rc" gives "a\nb\nc".
            if (c == '\r') {
                text_ += '\n';
                if (i + 1 < len && data[i + 1] == '\n')
                    i++;
            }
            else {
                text_ += c;
            }
        }
    }
    indexText();
}

void NEDSourceBuffer::indexText()
{
    // The closing line feed is a sentinel: scans over blanks stop at it without checking the
    // length, and looking one character past a slash stays inside the text. An empty text becomes
    // one blank line.
    if (text_.empty() || text_.back() != '\n')
        text_ += '\n';

    linestart_.assign(2, 0);  // index 0 unused, line 1 starts at 0
    const char *begin = text_.data(), *end = begin + text_.size();
    // Each start is the offset just past a line feed: "ab\nc\n" gives 0, 0, 3, 5, the last being
    // the text size.
    for (const char *p = begin; (p = (const char *)memchr(p, '\n', end - p)) != nullptr;)
        linestart_.push_back(++p - begin);
    // Columns differ from offsets within the line only after a tab; without
    // tabs (as in generated files) no column table is needed.
    hastabs_ = memchr(begin, '\t', text_.size()) != nullptr;
    column_.clear();
    if (hastabs_) {
        column_.assign(text_.size(), 0);
        int col = 0;
        for (size_t i = 0; i < text_.size(); i++) {
            column_[i] = col;
            char c = text_[i];
            if (c == '\n')
                col = 0;
            else if (c == '\t')
                col = (col / 8 + 1) * 8;
            else
                col++;
        }
    }
    // linestart_ now holds n+1 starts after index 0: lines 1..n and the end
    int n = numLines();
    firstnonblank_.assign(n + 2, 0);
    indent_.assign(n + 2, 0);
    linekind_.assign(n + 2, 'o');
    for (int line = 1; line <= n; line++) {
        size_t p = linestart_[line];
        while (isBlankChar(text_[p]))
            p++;
        firstnonblank_[line] = p;
        indent_[line] = columnAt(p, line);
        // A line is 'c' only if // comes first on it; code followed by a comment stays 'o'.
        if (text_[p] == '\n')
            linekind_[line] = 'b';
        else if (text_[p] == '/' && text_[p + 1] == '/')
            linekind_[line] = 'c';
    }
}

// Out-of-range positions are clamped: lines to the start or end of the text, columns to the line's
// first character or its line feed.
size_t NEDSourceBuffer::offsetOf(int line, int column) const
{
    int n = numLines();
    if (line < 1)
        return 0;
    if (line > n)
        return text_.size();
    size_t begin = linestart_[line];
    size_t end = linestart_[line + 1] - 1;  // the line feed
    // the first character at or after that column; columns grow along a line
    if (!hastabs_)
        return column <= 0 ? begin : std::min(begin + column, end);
    // Columns can skip values: after a tab at column 0, asking for column 5 finds the character at
    // column 8.
    auto it = std::lower_bound(column_.begin() + begin, column_.begin() + end, column);
    return it - column_.begin();
}

std::string NEDSourceBuffer::get(const NEDSourceRegion &region) const
{
    if (region.first_line == 0)
        return "";
    size_t from = offsetOf(region.first_line, region.first_column);
    // The last column is exclusive: without tabs, columns 2 to 5 of one line give three
    // characters.
    size_t to = offsetOf(region.last_line, region.last_column);
    if (to <= from)
        return "";
    return text_.substr(from, to - from);
}

// Keeps // comments, slashes included, and white space, and drops everything else: "x; // a"
// becomes " // a".
std::string NEDSourceBuffer::stripComment(const std::string &text)
{
    std::string result;
    size_t n = text.size();
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            size_t end = text.find('\n', i);
            if (end == std::string::npos)
                end = n;
            result.append(text, i, end - i);
            // The loop's own increment then lands on the line feed, which is kept as white space.
            i = end - 1;
        }
        else if (isCommentSpaceChar(c)) {
            result += c;
        }
    }
    return result;
}

// Takes the leading blank and comment lines up to the last blank one. Comments below that touch
// the first definition and are left to bannerComment(); with no blank line the result is empty.
std::string NEDSourceBuffer::fileComment() const
{
    int n = numLines();
    int first = 1;
    while (first <= n && (isBlankLine(first) || isCommentLine(first)))
        first++;
    if (first > n)
        return stripComment(text_);
    int lastblank = first - 1;
    while (lastblank >= 1 && !isBlankLine(lastblank))
        lastblank--;
    if (lastblank < 1)
        return "";
    return stripComment(text_.substr(0, linestart_[lastblank + 1]));
}

// Climbs over the comment lines directly above line, stopping at a blank or code line, at a
// comment indented deeper than indent, or at floor, which is never included. Returns line itself
// when there are none.
int NEDSourceBuffer::commentBlockStart(int line, int indent, int floor) const
{
    int top = line;
    while (top - 1 > floor && isCommentLine(top - 1) && indent_[top - 1] <= indent)
        top--;
    return top;
}

std::string NEDSourceBuffer::bannerComment(const NEDSourceRegion &region) const
{
    int line = region.first_line;
    if (line < 1 || line > numLines())
        return "";
    // When other text precedes the region on its line, the comments above are not taken as its
    // own.
    if (offsetOf(line, region.first_column) != firstnonblank_[line])
        return "";
    int top = commentBlockStart(line, indent_[line], 0);
    return stripComment(text_.substr(linestart_[top], linestart_[line] - linestart_[top]));
}

std::string NEDSourceBuffer::trailingComment(const NEDSourceRegion &region) const
{
    int line = region.last_line;
    int n = numLines();
    if (line < 1 || line > n)
        return "";
    size_t from = offsetOf(line, region.last_column);
    size_t p = from;
    // Separators may stand between a construct and its comment; any other text there means no
    // trailing comment.
    while (isBlankChar(text_[p]) || text_[p] == ',' || text_[p] == ':' || text_[p] == ';')
        p++;
    if (text_[p] != '\n' && !(text_[p] == '/' && text_[p + 1] == '/'))
        return "";
    int next = line + 1;
    while (next <= n && (isBlankLine(next) || isCommentLine(next)))
        next++;
    size_t to = text_.size();
    // Comments directly above the next code line, indented no deeper than it, are that line's
    // banner and are left out here; deeper ones stay with this construct.
    if (next <= n)
        to = linestart_[commentBlockStart(next, indent_[next], line)];
    return stripComment(text_.substr(from, to - from));
}
