#include "envir/saxparser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/cxmlelement.h"

//---- cXMLSAXHandler

cXMLSAXHandler::cXMLSAXHandler(const char *filename) : sourcefilename(filename ? filename : "")
{
    root = current = new cXMLElement("/", "", nullptr);
}

cXMLSAXHandler::~cXMLSAXHandler()
{
    delete root;
}

cXMLElement *cXMLSAXHandler::getTree()
{
    cXMLElement *tree = root;
    root = current = new cXMLElement("/", "", nullptr);
    return tree;
}

void cXMLSAXHandler::startElement(const char *name, const char **attrs)
{
    std::string loc = sourcefilename + ":" + std::to_string(parser ? parser->getCurrentLineNumber() : 0);
    cXMLElement *node = new cXMLElement(name, loc.c_str(), current);
    for (const char **a = attrs; a && a[0]; a += 2)
        node->setAttribute(a[0], a[1] ? a[1] : "");
    current = node;
}

void cXMLSAXHandler::endElement(const char *)
{
    if (current->getParentNode())
        current = current->getParentNode();
}

void cXMLSAXHandler::characterData(const char *s, int len)
{
    current->appendNodeValue(s, len);
}

//---- SAXParser

static void silentStructuredError(void *, xmlErrorPtr)
{
}

static void silentGenericError(void *, const char *, ...)
{
}

namespace {

// libxml2 must print nothing of its own: failures are reported by us, with
// file and line. Its error hooks are process-wide, so ours are installed for
// the length of one parse only and the previous ones put back afterwards.
class SilentLibxmlErrors
{
  private:
    xmlStructuredErrorFunc oldStructured;
    void *oldStructuredContext;
    xmlGenericErrorFunc oldGeneric;
    void *oldGenericContext;

  public:
    SilentLibxmlErrors()
        : oldStructured(xmlStructuredError), oldStructuredContext(xmlStructuredErrorContext),
          oldGeneric(xmlGenericError), oldGenericContext(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, silentStructuredError);
        // a null generic handler would mean libxml2's default, which writes to stderr
        xmlSetGenericErrorFunc(nullptr, silentGenericError);
    }
    ~SilentLibxmlErrors()
    {
        xmlSetStructuredErrorFunc(oldStructuredContext, oldStructured);
        xmlSetGenericErrorFunc(oldGenericContext, oldGeneric);
    }
    SilentLibxmlErrors(const SilentLibxmlErrors &) = delete;
    SilentLibxmlErrors &operator=(const SilentLibxmlErrors &) = delete;
};

struct ParserCtxtDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct DocDeleter {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

}  // namespace

SAXParser::SAXParser()
{
    errortext[0] = '\0';
}

void SAXParser::setHandler(SAXHandler *h)
{
    saxhandler = h;
    h->setParser(this);
}

static std::string qualifiedName(const xmlChar *prefix, const xmlChar *name)
{
    std::string s;
    if (prefix) {
        s = (const char *)prefix;
        s += ":";
    }
    s += name ? (const char *)name : "";
    return s;
}

static std::string lastErrorText(xmlParserCtxtPtr ctxt, const char *filename, const char *what)
{
    // some failures (an entity that cannot be loaded) reach only the global record
    xmlErrorPtr e = xmlCtxtGetLastError(ctxt);
    if (!e)
        e = xmlGetLastError();
    std::string msg = e && e->message ? e->message : "unknown error";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r'))
        msg.pop_back();
    const char *file = e && e->file ? e->file : filename;
    int line = e ? e->line : 0;
    char buf[512];
    snprintf(buf, sizeof(buf), "%s: %s at line %s:%d", what, msg.c_str(), file ? file : "", line);
    return buf;
}

bool SAXParser::parse(const char *filename)
{
    errortext[0] = '\0';
    std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        snprintf(errortext, sizeof(errortext), "Failed to allocate parser context");
        return false;
    }
    SilentLibxmlErrors silencer;
    ctxt->sax->serror = silentStructuredError;
    // an error left over from an earlier parse must not be reported for this one
    xmlResetLastError();

    // no XML_PARSE_HUGE: libxml2 keeps its limits on entity expansion, depth and document size
    int options = XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_NOERROR |
                  XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOCDATA;
    // xmlCtxtReadFile opens the file itself before it applies the options it
    // is given: without them on the context already, a file name that is an
    // http:// URL would be fetched over the network
    xmlCtxtUseOptions(ctxt.get(), options);
    std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadFile(ctxt.get(), filename, nullptr, options));
    if (!doc) {
        snprintf(errortext, sizeof(errortext), "%s", lastErrorText(ctxt.get(), filename, "Parse error").c_str());
        return false;
    }
    // a document without a document type declaration is not validated
    if (doc->intSubset && !ctxt->valid) {
        snprintf(errortext, sizeof(errortext), "%s", lastErrorText(ctxt.get(), filename, "Validation error").c_str());
        return false;
    }
    xmlNodePtr rootnode = xmlDocGetRootElement(doc.get());
    if (rootnode)
        generateEvents(rootnode);
    return true;
}

// Text that came from an entity is a copy without a line of its own: it
// counts as being on the line of its nearest ancestor that has one.
static int lineOf(xmlNodePtr node)
{
    for (; node; node = node->parent) {
        long line = xmlGetLineNo(node);
        if (line > 0)
            return (int)line;
    }
    return 0;
}

void SAXParser::generateEvents(void *p)
{
    // an explicit stack: deeply nested documents must not exhaust ours
    struct Frame {
        xmlNodePtr node;
        std::string name;
        bool opened;
    };
    std::vector<Frame> stack;
    stack.push_back({(xmlNodePtr)p, std::string(), false});
    while (!stack.empty()) {
        Frame &f = stack.back();
        xmlNodePtr node = f.node;
        if (f.opened) {
            currentline = lineOf(node);
            std::string name = f.name;
            stack.pop_back();
            saxhandler->endElement(name.c_str());
            continue;
        }
        currentline = lineOf(node);
        switch (node->type) {
            case XML_ELEMENT_NODE: {
                std::string name = qualifiedName(node->ns ? node->ns->prefix : nullptr, node->name);
                std::vector<std::string> strings;
                for (xmlAttrPtr a = node->properties; a; a = a->next) {
                    strings.push_back(qualifiedName(a->ns ? a->ns->prefix : nullptr, a->name));
                    xmlChar *v = xmlNodeListGetString(node->doc, a->children, 1);
                    strings.push_back(v ? (const char *)v : "");
                    xmlFree(v);
                }
                std::vector<const char *> attrs;
                for (const std::string &s : strings)
                    attrs.push_back(s.c_str());
                attrs.push_back(nullptr);
                attrs.push_back(nullptr);
                saxhandler->startElement(name.c_str(), attrs.data());
                f.opened = true;
                f.name = name;
                // children in document order: push in reverse
                std::vector<xmlNodePtr> children;
                for (xmlNodePtr c = node->children; c; c = c->next)
                    children.push_back(c);
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    stack.push_back({*it, std::string(), false});
                break;
            }
            case XML_TEXT_NODE: {
                stack.pop_back();
                const char *text = node->content ? (const char *)node->content : "";
                saxhandler->characterData(text, (int)strlen(text));
                break;
            }
            case XML_COMMENT_NODE: {
                stack.pop_back();
                saxhandler->comment(node->content ? (const char *)node->content : "");
                break;
            }
            case XML_ATTRIBUTE_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_ENTITY_REF_NODE:
            case XML_ENTITY_NODE:
            case XML_NAMESPACE_DECL:
            case XML_XINCLUDE_START:
            case XML_XINCLUDE_END:
                fprintf(stderr, "ERROR: libxml wrapper: generateSAXEvents(): node type %d unexpected\n", (int)node->type);
                stack.pop_back();
                break;
            default:
                stack.pop_back();
                break;
        }
    }
}
