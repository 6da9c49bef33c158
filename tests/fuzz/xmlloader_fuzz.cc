// libFuzzer target: reads the input as an XML file through the document
// cache, then walks the tree and evaluates path expressions on it the way
// XML-valued parameters do.
// Built and run by scripts/fuzz.sh.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "envir/cxmldoccache.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/csimulation.h"
#include "sim/cxmlelement.h"

static std::string xmlPath;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // errors must be thrown, not turned into process exits
    programRunning = true;
    simulation.init();
    char dirTemplate[] = "/tmp/corvex-xmlfuzz-XXXXXX";
    const char *dir = mkdtemp(dirTemplate);
    if (!dir)
        abort();
    // relative DTD and entity names resolve inside the private directory
    if (chdir(dir) != 0)
        abort();
    xmlPath = std::string(dir) + "/fuzz.xml";
    return 0;
}

// Touches every string of the subtree, so that the sanitizers see them.
static size_t walk(const cXMLElement *e)
{
    size_t n = 0;
    for (; e; e = e->getNextSibling()) {
        n += strlen(e->getTagName()) + strlen(e->getSourceLocation()) + strlen(e->getNodeValue());
        for (const auto &a : e->getAttributes())
            n += a.first.size() + a.second.size();
        n += walk(e->getFirstChild());
    }
    return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(xmlPath.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);

    // a fresh cache each time: the file name stays the same
    cXMLDocCache *cache = new cXMLDocCache();
    cXMLElement *doc = nullptr;
    try {
        doc = cache->getDocument(xmlPath.c_str());
    }
    catch (cRuntimeError &) {
    }
    if (doc) {
        if (!doc->getFirstChild() || doc->getFirstChild()->getNextSibling())
            abort();  // a document node holds exactly the root element
        volatile size_t n = walk(doc);
        (void)n;
        StringMapParamResolver resolver({{"NAME", "a"}, {"ID", "1"}});
        for (const char *path : {"/", ".", "/*", "/*/*[1]", "//*[@id=$ID]", "//*[@name=$NAME]/..",
                                 "/*/*/*", "//a//b", "/*/a[@x='y']/b[0]", "//*[@name=$UNKNOWN]"}) {
            try {
                cXMLElement::getDocumentElementByPath(doc, path, &resolver);
            }
            catch (cRuntimeError &) {
            }
        }
        doc->getElementsByTagName("a");
        doc->getElementById("1");
    }
    delete cache;
    return 0;
}
