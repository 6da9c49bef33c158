// Loads XML documents on first request and keeps them for the rest of the
// process, so that every parameter naming the same file shares one tree.
#ifndef CORVEX_ENVIR_CXMLDOCCACHE_H
#define CORVEX_ENVIR_CXMLDOCCACHE_H

#include <map>
#include <string>

class cXMLElement;

class cXMLDocCache
{
  protected:
    std::map<std::string, cXMLElement *> documents;

  public:
    cXMLDocCache() {}
    cXMLDocCache(const cXMLDocCache &) = delete;
    cXMLDocCache &operator=(const cXMLDocCache &) = delete;
    virtual ~cXMLDocCache();

    // The root element of the document in the file (loaded on first use).
    virtual cXMLElement *getDocument(const char *filename);
};

#endif
