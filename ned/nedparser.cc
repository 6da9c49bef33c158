/*
 * Turns a file or a text in memory into an element tree. Both entry points reset the error count,
 * record the file name, load the source buffer and call parse(), which creates the root element
 * and runs scanner and grammar over the buffer through one shared context. That context's error
 * count is added to the parser's own at the end. The tree stays with the parser until it is taken
 * or the next parse deletes it.
 */
#include "ned/nedparser.h"

#include <cstdlib>
#include <cstring>

#include "ned/nedelements.h"
#include "ned/nederror.h"
#include "ned/nedparsecontext.h"
#include "ned/nedsourcebuffer.h"
#include "nedgrammar.hh"

// scanner and parser entry points generated from nedlexer.l and nedgrammar.y
typedef void *yyscan_t;
struct yy_buffer_state;
int nedyylex_init_extra(NEDParseContext *extra, yyscan_t *scanner);
int nedyylex_destroy(yyscan_t scanner);
yy_buffer_state *nedyy_scan_bytes(const char *bytes, int len, yyscan_t scanner);

NEDParser::NEDParser() : buffer_(new NEDSourceBuffer())
{
}

NEDParser::~NEDParser()
{
    delete tree_;
    delete buffer_;
}

bool NEDParser::parseFile(const char *path)
{
    std::string realpath = path;
    if (path[0] == '~') {
        const char *home = getenv("HOME");
        // With HOME set to /home/u, "~/a.ned" opens /home/u/a.ned, while filename_ and the
        // messages keep the path as given.
        realpath = std::string(home ? home : "") + (path + 1);
    }
    numerrors_ = 0;
    filename_ = path;
    std::string why;
    if (!buffer_->readFile(realpath.c_str(), MAX_FILE_SIZE, &why)) {
        if (why.empty())
            nedError(nullptr, "cannot read %s", path);
        else
            nedError(nullptr, "cannot read %s: %s", path, why.c_str());
        return false;
    }
    parse();
    return true;
}

bool NEDParser::parseText(const char *text, size_t len, const char *filename)
{
    numerrors_ = 0;
    filename_ = filename ? filename : "";
    buffer_->setText(text, len);
    parse();
    return true;
}

NedFileNode *NEDParser::takeTree()
{
    NedFileNode *tree = tree_;
    // Clearing the pointer passes ownership to the caller: neither the destructor nor the next
    // parse deletes that tree, and a second call gives null.
    tree_ = nullptr;
    return tree;
}

void NEDParser::error(const char *msg, int line)
{
    nedError(nullptr, "%s:%d: %s", filename_.c_str(), line, msg);
    numerrors_++;
}

void NEDParser::parse()
{
    delete tree_;
    tree_ = nullptr;

    NEDParseContext ctx;
    ctx.buffer = buffer_;
    ctx.filename = filename_;
    ctx.parseExpressions = parseexpr_;
    ctx.keepSource = keepsource_;

    std::string fname = filename_;
    for (char &c : fname)
        if (c == '\\')
            c = '/';
    tree_ = new NedFileNode();
    tree_->setSourceLocation((filename_ + ":1").c_str());
    tree_->setFilename(fname.c_str());
    tree_->setBannerComment(buffer_->fileComment().c_str());
    if (keepsource_)
        tree_->setSourceCode(buffer_->text().c_str());
    ctx.nedfile = tree_;

    const std::string &text = buffer_->text();
    // The scanner takes its length as an int, so a larger size would not survive the cast below.
    if (text.size() > 0x7fffffff) {
        error("file too large", 1);
        return;
    }
    if (nedyylex_init_extra(&ctx, &ctx.scanner) != 0) {
        error("cannot create scanner", 1);
        return;
    }
    try {
        nedyy_scan_bytes(text.data(), (int)text.size(), ctx.scanner);
        nedyyparse(&ctx);
    }
    catch (NEDException *e) {
        nedError(nullptr, "internal error while parsing: %s", e->errorMessage());
        delete e;
        ctx.errors++;
    }
    // Reached after a caught exception too, so the scanner is destroyed on both paths.
    nedyylex_destroy(ctx.scanner);
    numerrors_ += ctx.errors;

    // Delete what the grammar built but never placed. Collect first: deleting
    // a root also deletes floating nodes that were attached below it.
    std::vector<NEDElement *> roots;
    for (NEDElement *node : ctx.floating)
        if (!node->parent())
            roots.push_back(node);
    for (NEDElement *node : roots)
        delete node;
}
