// Reads a NED file into an element tree: a `ned-file` element whose children
// are the file's definitions in source order.
#ifndef CORVEX_NED_NEDPARSER_H
#define CORVEX_NED_NEDPARSER_H

#include <cstddef>
#include <string>

class NedFileNode;
class NEDSourceBuffer;

/**
 * Parses one file at a time; the parse stops at the first syntax error, and
 * every problem is reported through nedError() ("error: file:line: ...")
 * so callers test nedErrorsOccurred() afterwards. The tree is owned by the
 * parser until takeTree() hands it over.
 */
class NEDParser
{
  private:
    NedFileNode *tree_ = nullptr;
    NEDSourceBuffer *buffer_;
    bool parseexpr_ = true;
    bool keepsource_ = false;
    int numerrors_ = 0;
    std::string filename_;

    void parse();

  public:
    // Operators and function calls nest at most this deep in one expression
    // (a chain a+b+c+... counts a level per operator); deeper ones stop the
    // parse with an error. Everything that walks expressions may rely on it.
    enum { MAX_EXPRESSION_DEPTH = 1000 };
    // Larger files are refused unread.
    static constexpr long long MAX_FILE_SIZE = 128LL * 1024 * 1024;

    NEDParser();
    NEDParser(const NEDParser &) = delete;
    NEDParser &operator=(const NEDParser &) = delete;
    ~NEDParser();

    // Expressions as `expression` children (default) or as attribute text.
    void setParseExpressions(bool b) { parseexpr_ = b; }
    bool parseExpressions() const { return parseexpr_; }
    // Whether definitions keep their source text in `source-code` (default: no).
    void setKeepSource(bool b) { keepsource_ = b; }
    bool keepSource() const { return keepsource_; }

    // False only when the file cannot be read; syntax errors still give true.
    // A leading "~" stands for $HOME.
    bool parseFile(const char *path);
    // Parses text held in memory, reporting errors under the given file name.
    bool parseText(const char *text, size_t len, const char *filename);

    // Hands over the `ned-file` element; null when nothing was parsed.
    NedFileNode *takeTree();
    // Errors reported by the last parse.
    int numErrors() const { return numerrors_; }
    const char *fileName() const { return filename_.c_str(); }
    // Reports a parse error: "error: file:line: message".
    void error(const char *msg, int line);
};

#endif
