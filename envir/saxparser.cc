/*
 * Turns an XML file into a cXMLElement tree in two stages. SAXParser::parse() has libxml2 read the
 * whole document into its own tree, then generateEvents() walks that tree and reports elements,
 * text and comments to the handler in document order. cXMLSAXHandler builds its result from these
 * calls: current is the element being filled, moved down by startElement() and back up by
 * endElement(). setHandler() has to come before parse(), since the walk calls the handler without
 * checking for one. Failures return false and leave their text in errortext.
 */
#include "envir/saxparser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>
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

// Passes ownership of the finished tree to the caller. A fresh "/" node takes its place, so the
// destructor has only that one to delete and the handler can take another document.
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
    // The "/" node has no parent, so current stops there and does not become null.
    if (current->getParentNode())
        current = current->getParentNode();
}

void cXMLSAXHandler::characterData(const char *s, int len)
{
    current->appendNodeValue(s, len);
}

//---- SAXParser

// libxml2 must print nothing of its own: failures are reported by us, with file and line.
static void silentStructuredError(void *, xmlErrorPtr)
{
}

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

// Prefers the error kept in this parser context and falls back to libxml2's global one. libxml2
// ends its messages with a line break, which is cut because the position follows on the same line.
static std::string lastErrorText(xmlParserCtxtPtr ctxt, const char *filename, const char *what)
{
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
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        snprintf(errortext, sizeof(errortext), "Failed to allocate parser context");
        return false;
    }
    xmlSetStructuredErrorFunc(nullptr, silentStructuredError);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    ctxt->sax->serror = silentStructuredError;

    // no XML_PARSE_HUGE: libxml2 keeps its limits on entity expansion and document size
    int options = XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_NOERROR |
                  XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOCDATA;
    xmlDocPtr doc = xmlCtxtReadFile(ctxt, filename, nullptr, options);
    if (!doc) {
        snprintf(errortext, sizeof(errortext), "%s", lastErrorText(ctxt, filename, "Parse error").c_str());
        xmlFreeParserCtxt(ctxt);
        return false;
    }
    // Validity is demanded only of a document with a DOCTYPE, which is what sets intSubset; any
    // other is accepted once it is well-formed.
    if (doc->intSubset && !ctxt->valid) {
        snprintf(errortext, sizeof(errortext), "%s", lastErrorText(ctxt, filename, "Validation error").c_str());
        xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
        return false;
    }
    xmlNodePtr rootnode = xmlDocGetRootElement(doc);
    if (rootnode)
        generateEvents(rootnode);
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return true;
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
        // An element's frame stays below those of its children, so it comes to the top a second
        // time, now with opened set, when all of them are done; that is the moment for its end
        // event.
        if (f.opened) {
            currentline = (int)xmlGetLineNo(node);
            // Copied because pop_back() destroys the frame that f refers to.
            std::string name = f.name;
            stack.pop_back();
            saxhandler->endElement(name.c_str());
            continue;
        }
        currentline = (int)xmlGetLineNo(node);
        switch (node->type) {
            case XML_ELEMENT_NODE: {
                std::string name = qualifiedName(node->ns ? node->ns->prefix : nullptr, node->name);
                std::vector<std::string> strings;
                for (xmlAttrPtr a = node->properties; a; a = a->next) {
                    strings.push_back(qualifiedName(a->ns ? a->ns->prefix : nullptr, a->name));
                    // Null for an attribute with an empty value, which is passed on as ""; the
                    // returned string is ours to free.
                    xmlChar *v = xmlNodeListGetString(node->doc, a->children, 1);
                    strings.push_back(v ? (const char *)v : "");
                    xmlFree(v);
                }
                // These pointers lead into strings, so they are taken only once it has stopped
                // growing; a reallocation would leave earlier ones dangling.
                std::vector<const char *> attrs;
                for (const std::string &s : strings)
                    attrs.push_back(s.c_str());
                attrs.push_back(nullptr);
                attrs.push_back(nullptr);
                saxhandler->startElement(name.c_str(), attrs.data());
                // Both fields are set before the children are pushed: push_back() may move the
                // stack's storage, after which f is no longer valid.
                f.opened = true;
                f.name = name;
                // children in document order: push in reverse
                std::vector<xmlNodePtr> children;
                for (xmlNodePtr c = node->children; c; c = c->next)
                    children.push_back(c);
                // For children a, b, c the pushes are c, b, a, which leaves a on top, to be
                // handled with its whole subtree before b.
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
