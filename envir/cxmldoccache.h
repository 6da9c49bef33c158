// Loads XML documents on first request and keeps them for the rest of the
// process, so that every parameter naming the same file shares one tree.
#ifndef CORVEX_ENVIR_CXMLDOCCACHE_H
#define CORVEX_ENVIR_CXMLDOCCACHE_H

#include <map>
#include <string>

#include "sim/cobject.h"

class cXMLElement;

class cXMLDocCache : public cPolymorphic
{
  protected:
    // file name (exact text) -> document node ("/"), owned
    std::map<std::string, cXMLElement *> documents;

    virtual cXMLElement *parseDocument(const char *filename);

  public:
    cXMLDocCache() {}
    cXMLDocCache(const cXMLDocCache &) = delete;
    cXMLDocCache &operator=(const cXMLDocCache &) = delete;
    virtual ~cXMLDocCache() noexcept(false);

    // The document node for the file, parsed on first request.
    virtual cXMLElement *getDocument(const char *filename);
};

#endif
