// Reading XML files with libxml2: the event stream delivered to handlers,
// the document tree built from it, and the failures (malformed, missing,
// invalid, over libxml2's limits, or reaching for the network).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "envir/saxparser.h"
#include "sim/cxmlelement.h"
#include "tests/testutil.h"

namespace {

// Writes every event as one line, with the parser's current line number.
class RecordingHandler : public SAXHandler
{
  public:
    std::vector<std::string> events;

    void add(const std::string &s) { events.push_back(s + " @" + std::to_string(parser->getCurrentLineNumber())); }
    void startElement(const char *name, const char **attrs) override
    {
        std::string s = std::string("start ") + name;
        for (const char **a = attrs; a[0]; a += 2)
            s += std::string(" ") + a[0] + "=" + a[1];
        add(s);
    }
    void endElement(const char *name) override { add(std::string("end ") + name); }
    void characterData(const char *text, int len) override { add("text [" + std::string(text, len) + "]"); }
    void processingInstruction(const char *target, const char *data) override { add("pi"); }
    void comment(const char *text) override { add(std::string("comment [") + text + "]"); }
    void startCdataSection() override { add("cdata"); }
};

struct ParseResult {
    bool ok;
    std::string error;
    std::vector<std::string> events;
    std::string stderrText;
};

ParseResult parseFile(const std::string &file)
{
    RecordingHandler handler;
    SAXParser parser;
    parser.setHandler(&handler);
    ::testing::internal::CaptureStderr();
    bool ok = parser.parse(file.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    return {ok, parser.getErrorMessage(), handler.events, err};
}

// The document tree of a file, or null with the parser's error text.
std::unique_ptr<cXMLElement> buildTree(const std::string &file, std::string *error = nullptr)
{
    cXMLSAXHandler handler(file.c_str());
    SAXParser parser;
    parser.setHandler(&handler);
    if (!parser.parse(file.c_str())) {
        if (error)
            *error = parser.getErrorMessage();
        return nullptr;
    }
    return std::unique_ptr<cXMLElement>(handler.getTree());
}

// A loopback TCP listener that accepts and drops connections, counting them:
// a request for an http:// URL on its port shows up here instead of
// reaching any other host, and fails at once instead of waiting for a reply.
class LoopbackListener
{
  private:
    int fd = -1;
    int portnum = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread acceptor;

  public:
    LoopbackListener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof(addr);
        if (fd < 0 || bind(fd, (sockaddr *)&addr, sizeof(addr)) != 0 || listen(fd, 8) != 0 ||
            getsockname(fd, (sockaddr *)&addr, &len) != 0)
            return;
        portnum = ntohs(addr.sin_port);
        acceptor = std::thread([this] {
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) > 0) {
                    int c = accept(fd, nullptr, nullptr);
                    if (c >= 0) {
                        accepted++;
                        close(c);
                    }
                }
            }
        });
    }
    ~LoopbackListener()
    {
        stop = true;
        if (acceptor.joinable())
            acceptor.join();
        if (fd >= 0)
            close(fd);
    }
    int port() const { return portnum; }
    // Connections made so far, including any still waiting to be accepted.
    int connections()
    {
        stop = true;
        if (acceptor.joinable())
            acceptor.join();
        int n = accepted;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                break;
            n++;
            close(c);
        }
        return n;
    }
};

}  // namespace

TEST(SaxParser, EventsWithEntitiesDefaultsAndBlanksRemoved)
{
    ParseResult r = parseFile(testDataPath("xml/events.xml"));
    ASSERT_TRUE(r.ok) << r.error;
    // the DTD supplies kind="router"; &org; (with a character reference
    // inside) is substituted; CDATA becomes plain text; the indentation
    // between elements is gone; comments are delivered
    std::vector<std::string> expected = {
        "start network name=lab @10",
        "comment [ the first host ] @11",
        "start host id=h1 kind=router @12",
        "text [Example & Co gateway] @12",  // a copy of the entity text, given its element's line
        "end host @12",
        "start host id=h2 kind=server @13",
        "text [<raw> & text] @13",
        "end host @13",
        "start host id=h3 kind=router @15",
        "end host @15",
        "end network @10",
    };
    EXPECT_EQ(r.events, expected);
    EXPECT_EQ(r.stderrText, "");
}

TEST(SaxParser, NamespacePrefixesAreKeptInNames)
{
    ParseResult r = parseFile(testDataPath("xml/namespaces.xml"));
    ASSERT_TRUE(r.ok) << r.error;
    // namespace declarations are not attributes; processing instructions are not delivered
    std::vector<std::string> expected = {
        "start cfg:config @2",
        "start cfg:node x:role=edge name=n1 @3",
        "end cfg:node @3",
        "start plain x:flag=on @4",
        "text [text] @4",
        "end plain @4",
        "end cfg:config @2",
    };
    EXPECT_EQ(r.events, expected);
}

TEST(SaxParser, TreeHoldsLocationsAttributesAndText)
{
    std::string file = testDataPath("xml/events.xml");
    std::unique_ptr<cXMLElement> doc = buildTree(file);
    ASSERT_TRUE(doc);
    EXPECT_STREQ(doc->getTagName(), "/");
    EXPECT_STREQ(doc->getSourceLocation(), "");
    EXPECT_EQ(doc->getParentNode(), nullptr);
    cXMLElement *network = doc->getFirstChild();
    ASSERT_TRUE(network);
    EXPECT_EQ(network->getNextSibling(), nullptr);
    EXPECT_STREQ(network->getTagName(), "network");
    EXPECT_EQ(network->getSourceLocation(), file + ":10");
    EXPECT_STREQ(network->getNodeValue(), "");

    cXMLElementList hosts = network->getChildren();
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_EQ(hosts[2]->getSourceLocation(), file + ":15");
    EXPECT_STREQ(hosts[0]->getNodeValue(), "Example & Co gateway");
    EXPECT_STREQ(hosts[1]->getNodeValue(), "<raw> & text");
    cXMLAttributeMap h3 = {{"id", "h3"}, {"kind", "router"}};
    EXPECT_EQ(hosts[2]->getAttributes(), h3);

    // getTree hands the document over and starts afresh
    cXMLSAXHandler handler("x.xml");
    cXMLElement *first = handler.getTree();
    cXMLElement *second = handler.getTree();
    EXPECT_NE(first, second);
    EXPECT_FALSE(second->hasChildren());
    delete first;
    delete second;
}

TEST(SaxParser, FailuresNameFileAndLineAndPrintNothing)
{
    std::string dir = testDataPath("xml/");
    struct Case {
        const char *file;
        std::string error;
    };
    std::vector<Case> cases = {
        {"malformed.xml", "Parse error: Opening and ending tag mismatch: node line 3 and nodes at line " + dir + "malformed.xml:4"},
        {"missing.xml", "Parse error: failed to load external entity \"" + dir + "missing.xml\" at line " + dir + "missing.xml:0"},
        {"invalid.xml", "Validation error: Element node does not carry attribute name at line " + dir + "invalid.xml:9"},
        // libxml2's own limit on entity expansion stops the billion laughs
        {"bomb.xml", "Parse error: Detected an entity reference loop at line " + dir + "bomb.xml:15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ParseResult r = parseFile(dir + c.file);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.events.empty());
        EXPECT_EQ(r.stderrText, "");
    }

    // the same violation without a document type declaration is not checked
    ParseResult r = parseFile(dir + "invalid-nodoctype.xml");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.events.size(), 6u);
}

TEST(SaxParser, DeepNestingUpToTheParserLimit)
{
    std::string dir = scratchDir("sax-deep");
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; i++)
            s += "<e d=\"" + std::to_string(i) + "\">";
        s += "leaf";
        for (int i = 0; i < depth; i++)
            s += "</e>";
        return s;
    };
    writeFileText(dir + "/deep.xml", nested(250));
    std::unique_ptr<cXMLElement> doc = buildTree(dir + "/deep.xml");
    ASSERT_TRUE(doc);
    int depth = 0;
    cXMLElement *e = doc.get();
    while (e->getFirstChild()) {
        e = e->getFirstChild();
        EXPECT_STREQ(e->getAttribute("d"), std::to_string(depth).c_str());
        depth++;
    }
    EXPECT_EQ(depth, 250);
    EXPECT_STREQ(e->getNodeValue(), "leaf");

    // beyond libxml2's depth limit: a clean error, not a crash
    writeFileText(dir + "/deeper.xml", nested(20000));
    std::string error;
    EXPECT_FALSE(buildTree(dir + "/deeper.xml", &error));
    EXPECT_EQ(error.rfind("Parse error: Excessive depth in document: 256", 0), 0u) << error;
    EXPECT_NE(error.find(" at line " + dir + "/deeper.xml:1"), std::string::npos) << error;
}

TEST(SaxParser, NeverReachesForTheNetwork)
{
    LoopbackListener listener;
    ASSERT_GT(listener.port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(listener.port());
    std::string dir = scratchDir("sax-nonet");

    // the document itself named by URL
    ParseResult r = parseFile(url + "/doc.xml");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Parse error: Attempt to load network entity " + url + "/doc.xml at line " + url + "/doc.xml:0");

    // an external DTD: without it the document cannot be valid
    writeFileText(dir + "/dtd.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE config SYSTEM \"" + url +
                                        "/config.dtd\">\n<config/>\n");
    r = parseFile(dir + "/dtd.xml");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("Validation error: ", 0), 0u) << r.error;

    // an external entity stays unexpanded
    writeFileText(dir + "/entity.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE config [\n<!ELEMENT config (#PCDATA)>\n"
                                       "<!ENTITY remote SYSTEM \"" + url + "/remote.txt\">\n]>\n<config>&remote;</config>\n");
    r = parseFile(dir + "/entity.xml");
    if (r.ok) {
        std::vector<std::string> expected = {"start config @6", "end config @6"};
        EXPECT_EQ(r.events, expected);
    }
    EXPECT_EQ(r.stderrText, "");

    EXPECT_EQ(listener.connections(), 0);
}
