// Reads an XML file with libxml2 (entities substituted, DTD defaults and
// validation, no network access) and delivers it as a stream of SAX-style
// events; cXMLSAXHandler builds a cXMLElement tree from them.
#ifndef CORVEX_ENVIR_SAXPARSER_H
#define CORVEX_ENVIR_SAXPARSER_H

#include <string>

class SAXParser;
class cXMLElement;

/**
 * Receives parse events; the base versions ignore them.
 */
class SAXHandler
{
  protected:
    SAXParser *parser = nullptr;

  public:
    virtual void setParser(SAXParser *p) { parser = p; }
    virtual ~SAXHandler() {}
    // attrs: name, value, name, value, ..., null
    virtual void startElement(const char *name, const char **attrs) {}
    virtual void endElement(const char *name) {}
    virtual void characterData(const char *s, int len) {}
    virtual void processingInstruction(const char *target, const char *data) {}
    virtual void comment(const char *data) {}
    virtual void startCdataSection() {}
    virtual void endCdataSection() {}
};

/**
 * Builds a document tree (a node named "/" holding the root element).
 */
class cXMLSAXHandler : public SAXHandler
{
  private:
    cXMLElement *root;
    cXMLElement *current;
    std::string sourcefilename;

  public:
    explicit cXMLSAXHandler(const char *filename);
    virtual ~cXMLSAXHandler();
    // The tree built so far; the handler starts a new one and no longer owns it.
    cXMLElement *getTree();

    void startElement(const char *name, const char **attrs) override;
    void endElement(const char *name) override;
    void characterData(const char *s, int len) override;
};

class SAXParser
{
  private:
    SAXHandler *saxhandler = nullptr;
    char errortext[512];
    int currentline = 0;

    void generateEvents(void *node);

  public:
    SAXParser();
    void setHandler(SAXHandler *h);
    // false on failure, with the reason in getErrorMessage()
    bool parse(const char *filename);
    const char *getErrorMessage() const { return errortext; }
    // The line of the node whose event is being delivered.
    int getCurrentLineNumber() const { return currentline; }
};

#endif
