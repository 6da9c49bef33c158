// The text of one NED file with a line index, from which the parser cuts the
// source of constructs and the comments that belong to them.
#ifndef CORVEX_NED_NEDSOURCEBUFFER_H
#define CORVEX_NED_NEDSOURCEBUFFER_H

#include <cstddef>
#include <string>
#include <vector>

/**
 * A span of source text: from (first_line, first_column) up to, but not
 * including, (last_line, last_column). Lines count from 1, columns from 0,
 * a tab advancing to the next multiple of 8.
 */
struct NEDSourceRegion
{
    int first_line = 0;
    int first_column = 0;
    int last_line = 0;
    int last_column = 0;
};

/**
 * Line breaks are normalised to LF on loading (CR LF and lone CR alike) and
 * the text always ends in LF, so every line, the last included, ends in one.
 * Positions before line 1 mean the start of the text, after the last line its
 * end. All queries run in time proportional to the text they return plus a
 * logarithm, so long lines holding many constructs stay cheap.
 */
class NEDSourceBuffer
{
  private:
    std::string text_;
    std::vector<size_t> linestart_;     // index 1..n; [n+1] is the end of the text
    std::vector<int> column_;           // column of each character; empty without tabs
    bool hastabs_ = false;
    std::vector<size_t> firstnonblank_; // per line: offset of its first non-blank character
    std::vector<int> indent_;           // per line: column of that character
    std::vector<char> linekind_;        // per line: 'b' blank, 'c' "//" comment, 'o' other

    // Ends the text in LF and builds the line tables.
    void indexText();
    size_t offsetOf(int line, int column) const;
    int columnAt(size_t offset, int line) const
    {
        return hastabs_ ? column_[offset] : (int)(offset - linestart_[line]);
    }
    bool isBlankLine(int line) const { return linekind_[line] == 'b'; }
    bool isCommentLine(int line) const { return linekind_[line] == 'c'; }
    // Start line of the "//" block directly above line that is indented no deeper
    // than indent, not going above floor+1.
    int commentBlockStart(int line, int indent, int floor) const;

  public:
    // Reads the file unchanged (no text-mode conversion); false when it cannot
    // be read. Only regular files of at most maxsize bytes are read (a device
    // or a pipe could feed it forever); why, when given, receives the reason
    // for those refusals.
    bool readFile(const char *path, long long maxsize = -1, std::string *why = nullptr);
    void setText(const char *data, size_t len);

    const std::string &text() const { return text_; }
    int numLines() const { return (int)linestart_.size() - 2; }

    // The text of a region; "" for a region whose first line is 0.
    std::string get(const NEDSourceRegion &region) const;
    // The comment text at the top of the file that belongs to no construct.
    std::string fileComment() const;
    // The "//" block directly above a construct that begins its line; "" otherwise.
    std::string bannerComment(const NEDSourceRegion &region) const;
    // The comment after a construct, up to the banner comment of the next one;
    // "" when other text follows the construct on its last line.
    std::string trailingComment(const NEDSourceRegion &region) const;

    // Keeps only white space and "//" comments of a text.
    static std::string stripComment(const std::string &text);
};

#endif
