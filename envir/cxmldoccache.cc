/*
 * Keeps one parsed tree per file name: getDocument() looks the name up and calls parseDocument()
 * only on a miss.
 */
#include "envir/cxmldoccache.h"

#include "envir/saxparser.h"
#include "sim/cexception.h"
#include "sim/cxmlelement.h"

cXMLDocCache::~cXMLDocCache() noexcept(false)
{
    for (auto &entry : documents)
        delete entry.second;
}

cXMLElement *cXMLDocCache::parseDocument(const char *filename)
{
    cXMLSAXHandler handler(filename);
    SAXParser parser;
    parser.setHandler(&handler);
    if (!parser.parse(filename))
        throw cRuntimeError("Error reading `%s': %s", filename, parser.getErrorMessage());
    return handler.getTree();
}

cXMLElement *cXMLDocCache::getDocument(const char *filename)
{
    std::string key = filename ? filename : "";
    auto it = documents.find(key);
    if (it != documents.end())
        return it->second;
    // A parse failure throws here, before the map is touched, so the next request for that file
    // tries again.
    cXMLElement *doc = parseDocument(key.c_str());
    documents[key] = doc;
    return doc;
}
