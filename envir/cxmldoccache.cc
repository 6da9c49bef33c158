#include "envir/cxmldoccache.h"

#include "sim/cexception.h"

cXMLDocCache::~cXMLDocCache()
{
}

cXMLElement *cXMLDocCache::getDocument(const char *filename)
{
    throw cRuntimeError("Cannot load XML document `%s': XML documents are not supported by this program",
                        filename ? filename : "");
}
