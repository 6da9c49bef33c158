// Parameters: value kinds, text form, reverse-Polish expressions,
// redirection, copying, input reading, change notification and packing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "envir/corvexapp.h"
#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cfunctiontype.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/cvisitor.h"
#include "sim/cvxstring.h"

#if __has_include("sim/cstatistic.h")
#include "sim/cstatistic.h"
// one sample: random() gives that sample
static cStatistic *newDist(double v)
{
    cStdDev *s = new cStdDev("dist");
    s->collect(v);
    return s;
}
#else
// must match the interim declaration the parameter code uses
class cStatistic : public cObject
{
  public:
    explicit cStatistic(const char *name = nullptr) : cObject(name) {}
    virtual double random() = 0;
};
namespace {
// Both branches must give newDist() the same behaviour: a distribution whose draws equal v. dup()
// copies v as well, because copying a parameter that owns its distribution duplicates the object,
// and the copy has to read the same number.
class FixedDist : public cStatistic
{
    double v;

  public:
    explicit FixedDist(double x) : cStatistic("dist"), v(x) {}
    FixedDist *dup() const override { return new FixedDist(*this); }
    double random() override { return v; }
};
}  // namespace
static cStatistic *newDist(double v) { return new FixedDist(v); }
#endif

#if __has_include("sim/cxmlelement.h")
#include "sim/cxmlelement.h"
#endif


namespace {

// Counts calls of partestDraw(), which returns the new count, so a second evaluation shows up as a
// different value. Tests reset it to 0 just before the reads they measure.
int drawCount = 0;
double partestAdd(double a, double b) { return a + b; }
double partestSub(double a, double b) { return a - b; }
double partestSqr(double a) { return a * a; }
double partestSeven() { return 7; }
double partestDraw() { return ++drawCount; }
// Left out of the registrations below on purpose of the tests: a parameter holding it shows
// "unknown(2)" as its text, and netPack() refuses it because there is no name to send.
double partestUnregistered(double a) { return a; }

}  // namespace

// Registration ties the name used in parameter text to the C++ function. Parsing looks up
// "partest_add" together with the number of arguments, so "partest_add(1,2,3)" is refused, and
// getAsText() prints this name rather than partestAdd.
Register_FunctionN("partest_add", partestAdd);
Register_FunctionN("partest_sub", partestSub);
Register_FunctionN("partest_sqr", partestSqr);
Register_FunctionN("partest_seven", partestSeven);
Register_FunctionN("partest_draw", partestDraw);

namespace {

// Runs f and returns the message of the cRuntimeError it throws. If nothing is thrown the result
// is "<no error>", so a missing exception appears as a plain text mismatch. Exceptions of other
// types pass through to the test framework.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (cRuntimeError &e) {
        // drop the "(class)path: " prefix that names the parameter
        std::string m = e.message();
        size_t colon = m.find(": ");
        // Cuts at the first ": " and only when the message starts with '('. A message such as
        // "(cPar)p: setValue(): Type ..." therefore loses its prefix but keeps the later colon,
        // and one without a prefix stays whole.
        if (!m.empty() && m[0] == '(' && colon != std::string::npos)
            m.erase(0, colon + 2);
        return m;
    }
    return "<no error>";
}

// ---- the environment stub

class StubApp : public TCorvexApp
{
  public:
    // Configured texts, keyed by the parameter's full path, such as "speed" for a free parameter
    // or "w.label" for one in module w. A name without an entry yields an empty string, which
    // leads the parameter on to its default or to a question.
    std::map<std::string, std::string> values;
    std::map<std::string, bool> useDefault;
    // Replies that gets() hands out front to back, one for each question. An empty queue acts as
    // the user cancelling the prompt.
    std::deque<std::string> answers;
    std::vector<std::string> questions, defaults, messages, queried;
    // Handed back unchanged by getXMLDocument() and not owned here. Leaving it null plays the part
    // of an element that could not be found.
    cXMLElement *xmlResult = nullptr;
    std::string xmlFile, xmlPath;
    // Tells a missing path from an empty one, since xmlPath is "" in both cases.
    bool xmlPathGiven = false;

    StubApp() : TCorvexApp(nullptr, nullptr) {}
    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *s) override { messages.push_back(s); }
    void sputn(const char *, int) override {}
    void flush() override {}
    int askYesNo(const char *) override { return 1; }
    bool gets(const char *prompt, char *buf, int len) override
    {
        // The prompt and the preset contents of buf are recorded before the answer overwrites buf;
        // afterwards the offered default would be lost. A return value of true means cancelled,
        // false means buf holds an answer.
        questions.push_back(prompt);
        defaults.push_back(buf);
        if (answers.empty())
            return true;  // cancel
        strncpy(buf, answers.front().c_str(), len);
        answers.pop_front();
        return false;
    }
    std::string getParameter(int run, const char *parname) override
    {
        // Logs the query as "run:name", so a test can check both the run number passed in and how
        // many times the configuration was consulted.
        queried.push_back(std::to_string(run) + ":" + parname);
        auto it = values.find(parname);
        return it == values.end() ? "" : it->second;
    }
    bool getParameterUseDefault(int, const char *parname) override { return useDefault[parname]; }
    cXMLElement *getXMLDocument(const char *filename, const char *path) override
    {
        xmlFile = filename;
        xmlPathGiven = path != nullptr;
        xmlPath = path ? path : "";
        return xmlResult;
    }
};

class ParWithApp : public ::testing::Test
{
  protected:
    StubApp app;
    // The library reaches the application through the global ev.app, so it must point to the stub
    // before a test reads an input parameter. TearDown() clears it while the fixture still exists,
    // which keeps ev.app from outliving the stub.
    void SetUp() override { ev.app = &app; }
    void TearDown() override { ev.app = nullptr; }
};

// ---- a buffer that packs into a byte vector

class VecBuffer : public cCommBuffer
{
    // Packing appends to data, unpacking advances rd, and neither disturbs the other. No type tags
    // are stored, so values have to be unpacked in the order and with the C++ types they were
    // packed with.
    std::vector<char> data;
    size_t rd = 0;

    // Appends the raw bytes of v in the host's own layout, without padding between values. This
    // suits plain arithmetic types read back in the same process; strings go through putStr()
    // instead.
    template <class T> void put(const T &v) { const char *p = (const char *)&v; data.insert(data.end(), p, p + sizeof(T)); }
    template <class T> void get(T &v)
    {
        // Reading more than was packed raises an error here, so an unpacking routine that expects
        // an extra field fails visibly. The bytes are then copied with memcpy because a value may
        // start at an unaligned offset, for example an int right after a one-byte bool.
        if (rd + sizeof(T) > data.size())
            throw cRuntimeError("VecBuffer: read past end");
        memcpy((void *)&v, &data[rd], sizeof(T));
        rd += sizeof(T);
    }
    template <class T> void putArr(const T *d, int n) { for (int i = 0; i < n; i++) put(d[i]); }
    template <class T> void getArr(T *d, int n) { for (int i = 0; i < n; i++) get(d[i]); }
    void putStr(const char *s)
    {
        // A string is stored as a presence flag, an int length and the characters without their
        // terminator. Null writes just the flag, while "" writes the flag and a length of 0, so
        // the two remain distinct after unpacking.
        put(s != nullptr);
        if (s) {
            put((int)strlen(s));
            data.insert(data.end(), s, s + strlen(s));
        }
    }
    char *getStr()
    {
        // Mirrors putStr(): flag, length, characters. The result is a new[] array that the caller
        // must release with delete[], or null when the packed pointer was null.
        bool present;
        get(present);
        if (!present)
            return nullptr;
        int n;
        get(n);
        char *s = new char[n + 1];
        memcpy(s, &data[rd], n);
        // The terminator is not part of the packed data, which is why the array has one more
        // element than the stored length.
        s[n] = 0;
        rd += n;
        return s;
    }

  public:
    // True when the read position has reached the end. The round-trip test uses it to show that
    // netUnpack() consumed exactly what netPack() wrote, with nothing left over.
    bool fullyRead() override { return rd == data.size(); }
    void checkFullyRead() override {}
    void pack(const cvx_string *d, int n) override { for (int i = 0; i < n; i++) putStr(d[i].c_str()); }
    void pack(const char **d, int n) override { for (int i = 0; i < n; i++) putStr(d[i]); }
    void pack(const long double *d, int n) override { putArr(d, n); }
    void pack(const double *d, int n) override { putArr(d, n); }
    void pack(const float *d, int n) override { putArr(d, n); }
    void pack(const unsigned long *d, int n) override { putArr(d, n); }
    void pack(const long *d, int n) override { putArr(d, n); }
    void pack(const unsigned int *d, int n) override { putArr(d, n); }
    void pack(const int *d, int n) override { putArr(d, n); }
    void pack(const unsigned short *d, int n) override { putArr(d, n); }
    void pack(const short *d, int n) override { putArr(d, n); }
    void pack(const bool *d, int n) override { putArr(d, n); }
    void pack(const unsigned char *d, int n) override { putArr(d, n); }
    void pack(const char *d, int n) override { putArr(d, n); }
    void pack(const cvx_string &d) override { putStr(d.c_str()); }
    void pack(const char *d) override { putStr(d); }
    void pack(long double d) override { put(d); }
    void pack(double d) override { put(d); }
    void pack(float d) override { put(d); }
    void pack(unsigned long d) override { put(d); }
    void pack(long d) override { put(d); }
    void pack(unsigned int d) override { put(d); }
    void pack(int d) override { put(d); }
    void pack(unsigned short d) override { put(d); }
    void pack(short d) override { put(d); }
    void pack(bool d) override { put(d); }
    void pack(unsigned char d) override { put(d); }
    void pack(char d) override { put(d); }

    // The array from getStr() is temporary here and is deleted after the assignment. The const
    // char * versions below hand the array itself to the caller, who then has to delete[] it.
    void unpack(cvx_string *d, int n) override { for (int i = 0; i < n; i++) { char *s = getStr(); d[i] = s; delete[] s; } }
    void unpack(const char **d, int n) override { for (int i = 0; i < n; i++) d[i] = getStr(); }
    void unpack(long double *d, int n) override { getArr(d, n); }
    void unpack(double *d, int n) override { getArr(d, n); }
    void unpack(float *d, int n) override { getArr(d, n); }
    void unpack(unsigned long *d, int n) override { getArr(d, n); }
    void unpack(long *d, int n) override { getArr(d, n); }
    void unpack(unsigned int *d, int n) override { getArr(d, n); }
    void unpack(int *d, int n) override { getArr(d, n); }
    void unpack(unsigned short *d, int n) override { getArr(d, n); }
    void unpack(short *d, int n) override { getArr(d, n); }
    void unpack(bool *d, int n) override { getArr(d, n); }
    void unpack(unsigned char *d, int n) override { getArr(d, n); }
    void unpack(char *d, int n) override { getArr(d, n); }
    void unpack(cvx_string &d) override { char *s = getStr(); d = s; delete[] s; }
    void unpack(const char *&d) override { d = getStr(); }
    void unpack(long double &d) override { get(d); }
    void unpack(double &d) override { get(d); }
    void unpack(float &d) override { get(d); }
    void unpack(unsigned long &d) override { get(d); }
    void unpack(long &d) override { get(d); }
    void unpack(unsigned int &d) override { get(d); }
    void unpack(int &d) override { get(d); }
    void unpack(unsigned short &d) override { get(d); }
    void unpack(short &d) override { get(d); }
    void unpack(bool &d) override { get(d); }
    void unpack(unsigned char &d) override { get(d); }
    void unpack(char &d) override { get(d); }

    void packObject(cObject *obj) override
    {
        // The class name goes first because the receiver needs it to create an object of the right
        // class before that object can read its own fields.
        putStr(obj->className());
        obj->netPack(this);
    }
    cObject *unpackObject() override
    {
        char *cls = getStr();
        // createOne() builds the object from the transmitted name, so the class must be registered
        // under the name className() returns. netUnpack() then fills the new object from the
        // following bytes, and the caller receives it.
        cObject *obj = dynamic_cast<cObject *>(createOne(cls));
        delete[] cls;
        obj->netUnpack(this);
        return obj;
    }
};

class HalfExpr : public cDoubleExpression
{
  public:
    // Evaluation yields half of this number, so HalfExpr(5) reads as 2.5. Stored and evaluated
    // values differ, which lets a test see that evaluate() was really used.
    double v;
    explicit HalfExpr(double x) : v(x) {}
    HalfExpr *dup() const override { return new HalfExpr(*this); }
    double evaluate() override { return v / 2; }
};

}  // namespace

// ---- basic values and conversions

TEST(Par, NewParameterIsLongZeroAndRefusesOtherKinds)
{
    // Long, double and bool convert into one another, but a number does not turn into a string,
    // pointer or object. The error names the held type first and the requested type second, and
    // the whole wording is compared.
    cPar p("p");
    EXPECT_EQ(p.type(), 'L');
    EXPECT_EQ(p.longValue(), 0);
    EXPECT_EQ(p.doubleValue(), 0.0);
    EXPECT_FALSE(p.boolValue());
    EXPECT_FALSE(p.isInput());
    EXPECT_EQ(errorOf([&] { p.stringValue(); }), "Cannot cast from type long (L) to string (S)");
    EXPECT_EQ(errorOf([&] { p.pointerValue(); }), "Cannot cast from type long (L) to pointer (P)");
    // objects have no descriptive name of their own
    EXPECT_EQ(errorOf([&] { p.objectValue(); }), "Cannot cast from type long (L) to invalid type char");
    p.setStringValue("x");
    EXPECT_EQ(errorOf([&] { p.doubleValue(); }), "Cannot cast from type string (S) to double (D)");
    EXPECT_EQ(errorOf([&] { p.boolValue(); }), "Cannot cast from type string (S) to bool (B)");
}

TEST(Par, NumericConversions)
{
    cPar p("p");
    p.setDoubleValue(-2.7);
    // Conversion to long cuts toward zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(p.longValue(), -2);
    EXPECT_TRUE(p.boolValue());
    p.setDoubleValue(1e300);  // saturates instead of overflowing
    // Converting a double outside the range of long with a plain cast is undefined behaviour in
    // C++, so the limit has to be applied before the conversion.
    EXPECT_EQ(p.longValue(), LONG_MAX);
    p.setBoolValue(true);
    EXPECT_EQ(p.type(), 'B');
    EXPECT_EQ(p.longValue(), 1);
    EXPECT_EQ(p.doubleValue(), 1.0);
    // Assignment picks the kind from the C++ type of the right side: int gives 'L', double gives
    // 'D' and a character string gives 'S', whatever the parameter held before.
    p = 7;
    EXPECT_EQ(p.type(), 'L');
    EXPECT_EQ((int)p, 7);
    p = 2.5;
    EXPECT_EQ(p.type(), 'D');
    EXPECT_EQ((double)p, 2.5);
    p = "text";
    EXPECT_STREQ(p.stringValue(), "text");
    p.setStringValue(nullptr);
    // A null string is accepted and reads back as an empty one, so callers of stringValue() get a
    // usable pointer here.
    EXPECT_STREQ(p.stringValue(), "");
    EXPECT_TRUE(p.isConstant());
    EXPECT_FALSE(p.isNumeric());
}

TEST(Par, ShortAndLongStringsReadBackAndCopy)
{
    const std::string s27(27, 'a'), s28(28, 'b');
    for (const std::string &s : {s27, s28}) {
        cPar p("p");
        p.setStringValue(s.c_str());
        EXPECT_EQ(p.stringValue(), s);
        // The copy is made before p changes. If q shared p's characters, the next check would find
        // "other" instead of s.
        cPar q(p);
        p.setStringValue("other");
        EXPECT_EQ(q.stringValue(), s);
        // setting a parameter from its own text is safe
        q.setStringValue(q.stringValue());
        EXPECT_EQ(q.stringValue(), s);
    }
}

// ---- text form

TEST(Par, SetFromTextTable)
{
    // The letter is the kind demanded of the text, in either case, and '?' lets the text decide.
    // ok is the expected return value; type and astext are checked only for accepted texts, so
    // refused rows leave them 0 and null.
    struct Case { const char *text; char letter; bool ok; char type; const char *astext; };
    // The kind follows the notation, not the number: "4.2e1" is a double though it equals 42, and
    // "1h 30m" becomes 3600 + 1800 = 5400 as a double. A demanded letter can change the outcome:
    // "1" is a long under '?' but true under 'B', while "2" is no valid bool. Quoted characters
    // give their code, so 'A' reads as 65.
    const std::vector<Case> cases = {
        {"42", '?', true, 'L', "42"},
        {"42", 'D', true, 'D', "42"},
        {"42", 'l', true, 'L', "42"},
        {"-7", '?', true, 'L', "-7"},
        {"+3", '?', true, 'L', "3"},
        {"4.2e1", '?', true, 'D', "42"},
        {"1.5", '?', true, 'D', "1.5"},
        {"1.5", 'L', false, 0, nullptr},
        {"1h 30m", '?', true, 'D', "5400"},
        {"30s", 'D', true, 'D', "30"},
        {"30s", 'L', false, 0, nullptr},
        {"'A'", '?', true, 'L', "65"},
        {"'A'", 'S', false, 0, nullptr},
        {"\"hello world\"", '?', true, 'S', "\"hello world\""},
        {"  \"x\"\t ", 'S', true, 'S', "\"x\""},
        {"\"\"", '?', true, 'S', "\"\""},
        {"\"a\\\"b\"", '?', true, 'S', "\"a\\\"b\""},
        {"\"", '?', false, 0, nullptr},
        {"\"abc", '?', false, 0, nullptr},
        {"\"abc\"", 'L', false, 0, nullptr},
        {"true", '?', true, 'B', "true"},
        {"TRUE", 'B', true, 'B', "true"},
        {"False", 'b', true, 'B', "false"},
        {"true", 'L', false, 0, nullptr},
        {"1", 'B', true, 'B', "true"},
        {"0", 'B', true, 'B', "false"},
        {"1", '?', true, 'L', "1"},
        {"2", 'B', false, 0, nullptr},
        {"42", 'S', false, 0, nullptr},
        {"partest_add(1,2)", '?', true, 'F', "partest_add(1,2)"},
        {"partest_add( 1 , 2s )", 'F', true, 'F', "partest_add(1,2)"},
        {"partest_add(1ms,2) trailing", '?', true, 'F', "partest_add(0.001,2)"},
        {"partest_seven()", '?', true, 'F', "partest_seven()"},
        {"partest_seven( )", '?', true, 'F', "partest_seven()"},
        {"partest_add (1,2)", '?', false, 0, nullptr},
        {"partest_add(1,2,3)", '?', false, 0, nullptr},
        {"partest_add(1,2)", 'D', false, 0, nullptr},
        {"partest_add(1,)", '?', false, 0, nullptr},
        {"partest_add(1 2)", '?', false, 0, nullptr},
        {"partest_add(1,2", '?', false, 0, nullptr},
        {"partest_seven()x", '?', false, 0, nullptr},
        {"nosuchfunction(1)", '?', false, 0, nullptr},
        {"1-2", '?', false, 0, nullptr},
        {"5 xyz", '?', false, 0, nullptr},
        {"-5s", '?', false, 0, nullptr},
        {"abc", '?', false, 0, nullptr},
        {"", '?', false, 0, nullptr},
        {" \t ", '?', false, 0, nullptr},
        {nullptr, '?', false, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        cPar p("p");
        // A known starting value makes side effects visible. A refused text must leave both the
        // type 'L' and the 99 as they were.
        p.setLongValue(99);
        EXPECT_EQ(p.setFromText(c.text, c.letter), c.ok);
        if (c.ok) {
            EXPECT_EQ(p.type(), c.type);
            EXPECT_EQ(p.getAsText(), c.astext);
        }
        else {
            EXPECT_EQ(p.type(), 'L');
            EXPECT_EQ(p.longValue(), 99);
        }
    }
}

TEST(Par, TextFormReadsBackToTheSameValue)
{
    cPar p("p"), q("q");
    // The setters capture p by reference and run in order, each replacing the previous value. The
    // last one uses arguments such as 0.1 + 0.2, which is 0.30000000000000004, to check that
    // function arguments keep their digits too.
    const std::vector<std::function<void()>> setters = {
        [&] { p.setBoolValue(true); }, [&] { p.setBoolValue(false); },
        [&] { p.setLongValue(-123456); }, [&] { p.setDoubleValue(3.25); },
        // more digits than "%g" shows: the text carries them all
        [&] { p.setDoubleValue(1.0 / 3); }, [&] { p.setDoubleValue(1.234567); },
        [&] { p.setDoubleValue(-2.5e-300); }, [&] { p.setDoubleValue(123456789012.0); },
        [&] { p.setStringValue("with blanks and 'quotes'"); },
        [&] { p.setDoubleValue(partestAdd, 1.5, 2); },
        [&] { p.setDoubleValue(partestAdd, 0.1 + 0.2, 1e-7 / 3); },
    };
    for (auto &set : setters) {
        set();
        SCOPED_TRACE(p.getAsText());
        // Passing p's own type as the letter matters for whole doubles: a text like "42" would
        // come back as a long under '?', and equalsTo() treats a long and a double as different.
        ASSERT_TRUE(q.setFromText(p.getAsText().c_str(), p.type()));
        EXPECT_EQ(q.type(), p.type());
        EXPECT_TRUE(q.equalsTo(&p));
    }
}

TEST(Par, FunctionValueIsEvaluatedOnEveryRead)
{
    cPar p("p");
    ASSERT_TRUE(p.setFromText("partest_draw()", '?'));
    // Resetting after the text is parsed keeps any evaluation during parsing out of the count. The
    // three reads that follow then give 1, 2 and 3, with longValue() drawing a new value just as
    // doubleValue() does.
    drawCount = 0;
    EXPECT_EQ(p.doubleValue(), 1);
    EXPECT_EQ(p.doubleValue(), 2);
    EXPECT_EQ(p.longValue(), 3);
    EXPECT_TRUE(p.isNumeric());
    EXPECT_FALSE(p.isConstant());

    // Arguments reach the function in the order given, so this is 10 - 3. Subtraction would expose
    // a swap that addition hides.
    p.setDoubleValue(partestSub, 10, 3);
    EXPECT_EQ(p.doubleValue(), 7);
    EXPECT_EQ(p.info(), "partest_sub(10,3) (F)");
    p.setDoubleValue(partestUnregistered, 2);
    EXPECT_EQ(p.getAsText(), "unknown(2)");
    EXPECT_EQ(p.info(), "unknown(2) (F)");
}

TEST(Par, DescriptionsOfEachKind)
{
    cPar p("p");
    cPar target("target");
    int block = 0;
    struct Case { std::function<void()> set; std::string astext, info; };
    // The expected paths are worked out while this table is built; the setters run later, inside
    // the loop. In the redirection row getAsText() follows the link to the target's 5, whereas
    // info() describes the link itself.
    const std::vector<Case> cases = {
        {[&] { p.setBoolValue(true); }, "true", "true (B)"},
        {[&] { p.setLongValue(42); }, "42", "42 (L)"},
        // the text form reads back exactly; the description shows "%g"
        {[&] { p.setDoubleValue(1.0 / 3); }, "0.3333333333333333", "0.333333 (D)"},
        {[&] { p.setDoubleValue(0.25); }, "0.25", "0.25 (D)"},
        {[&] { p.setStringValue("hi"); }, "\"hi\"", "\"hi\" (S)"},
        {[&] { p.setDoubleValue(partestSeven); }, "partest_seven()", "partest_seven() (F)"},
        {[&] { p.setDoubleValue(new HalfExpr(5)); }, "compiled expression 2.5", "compiled expression"},
        {[&] { p.setObjectValue(nullptr); }, "object NULL", "null (O)"},
        {[&] { p.setObjectValue(&target); }, "object " + target.fullPath(), target.fullPath() + " (O)"},
        {[&] { p.setXMLValue(nullptr); }, "NULL", "null (M)"},
        {[&] { p.setRedirection(&target); target.setLongValue(5); }, "5", "--> " + target.fullPath()},
    };
    for (const Case &c : cases) {
        c.set();
        EXPECT_EQ(p.getAsText(), c.astext);
        EXPECT_EQ(p.info(), c.info);
        // Without this a redirected p would pass the next value on to target instead of taking it.
        // For the other rows the call changes nothing.
        p.cancelRedirection();
    }
    p.setPointerValue(&block);
    char buf[64];
    // How %p prints an address depends on the platform, so the expected text is formatted from the
    // same pointer instead of being written out.
    snprintf(buf, sizeof(buf), "pointer %p", (void *)&block);
    EXPECT_EQ(p.getAsText(), buf);
    snprintf(buf, sizeof(buf), "%p (P)", (void *)&block);
    EXPECT_EQ(p.info(), buf);

    std::ostringstream os;
    p.setLongValue(42);
    p.writeContents(os);
    EXPECT_EQ(os.str(), "  Type:  L\n  Value: 42\n");
    os.str("");
    // For a redirected parameter the contents show the link and the path of its target, not the
    // target's value.
    p.setRedirection(&target);
    p.writeContents(os);
    EXPECT_EQ(os.str(), "  Type:   redirection ('I')\n  Target: " + target.fullPath() + "\n");
}

#if __has_include("sim/cxmlelement.h")
TEST(Par, XmlElementTextForm)
{
    cXMLElement e("config", "net.xml:3", nullptr);
    cPar p("p");
    // The parameter refers to the local element, so e is declared before p and is destroyed after
    // it.
    p.setXMLValue(&e);
    EXPECT_EQ(p.getAsText(), "<config> from net.xml:3");
    EXPECT_EQ(p.info(), "<config> from net.xml:3 (M)");
}
#endif

TEST_F(ParWithApp, XmldocValuesComeFromTheDocumentCache)
{
    int dummy;
    // Just a distinct non-null address, which lets the test run without the XML class. It may be
    // compared but not dereferenced, so the test avoids calls that would describe the element,
    // such as getAsText().
    cXMLElement *node = reinterpret_cast<cXMLElement *>(&dummy);
    app.xmlResult = node;
    cPar p("p");

    ASSERT_TRUE(p.setFromText("xmldoc(\"cfg.xml\")", '?'));
    EXPECT_EQ(p.type(), 'M');
    EXPECT_EQ(p.xmlValue(), node);
    EXPECT_EQ(app.xmlFile, "cfg.xml");
    EXPECT_FALSE(app.xmlPathGiven);

    // Blanks are accepted around the parentheses and the comma here, while "partest_add (1,2)" is
    // refused for the blank before its parenthesis.
    ASSERT_TRUE(p.setFromText("xmldoc ( \"a b.xml\" , \"//node[@id=\\\"x\\\"]\" )  ", 'M'));
    EXPECT_EQ(app.xmlFile, "a b.xml");
    // The path arrives with its backslashes still in place: the quotes inside it are recognised as
    // escaped, but the escapes are not resolved.
    EXPECT_EQ(app.xmlPath, "//node[@id=\\\"x\\\"]");

    // A marker that getXMLDocument() would overwrite. Finding it intact after the bad texts shows
    // that they were turned down before the document was requested.
    app.xmlFile = "untouched";
    for (const char *bad : {"xmldoc(cfg.xml)", "xmldoc(\"cfg.xml\"", "xmldoc(\"cfg.xml\") x", "xmldoc(\"cfg.xml\",)"})
        EXPECT_FALSE(p.setFromText(bad, '?')) << bad;
    EXPECT_FALSE(p.setFromText("xmldoc(\"cfg.xml\")", 'S'));
    EXPECT_EQ(app.xmlFile, "untouched");

    app.xmlResult = nullptr;
    // Well-formed text whose element is missing throws an error, unlike bad syntax, which returns
    // false. The parameter keeps its former element in that case.
    EXPECT_EQ(errorOf([&] { p.setFromText("xmldoc(\"missing.xml\")", '?'); }),
              "xmldoc(\"missing.xml\"): element not found");
    EXPECT_EQ(p.xmlValue(), node);
}

// ---- reverse-Polish expressions

namespace {

typedef cPar::ExprElem E;
// These helpers exist because an element gets its type from the assignment operator used: a double
// becomes a constant, a char an operator, a function pointer a call and a cPar pointer a reference
// to that parameter.
E D(double d) { E e; e = d; return e; }
E Op(char c) { E e; e = c; return e; }
template <class F> E Fn(F f) { E e; e = f; return e; }
E Pp(cPar *p) { E e; e = p; return e; }

cPar::ExprElem *toArray(const std::vector<E> &v)
{
    // The array comes from new[] because setDoubleValue() takes it over and releases it later. An
    // empty expression still gets one element, but its length is passed separately as 0. Copying
    // elements copies the pointers in them, not the parameters they point to.
    E *a = new E[v.size() ? v.size() : 1];
    for (size_t i = 0; i < v.size(); i++)
        a[i] = v[i];
    return a;
}

}  // namespace

TEST(Par, ReversePolishEvaluation)
{
    cPar other("other");
    other.setDoubleValue(4);
    E lower = D(6);
    // A lower-case type letter is accepted as the same kind, so this element still counts as the
    // constant 6.
    lower.type = 'd';
    struct Case { std::vector<E> x; double result; };
    // Operands are pushed and operators act on the top of the stack. The last row runs 1 + 2 = 3,
    // 3 * 4 = 12, 3 + 12 = 15. '{' means less or equal and '}' greater or equal; '?' takes the
    // deepest of three operands as its condition. '%' cuts both sides to whole numbers first, so
    // 7.9 and -2.9 give 7 % -2 = 1, and the sign follows the left side.
    const std::vector<Case> cases = {
        {{D(2), D(3), Op('+')}, 5},
        {{D(2), D(3), Op('-')}, -1},
        {{D(2), D(3), Op('*')}, 6},
        {{D(3), D(2), Op('/')}, 1.5},
        {{D(7), D(2), Op('%')}, 1},
        {{D(-7), D(2), Op('%')}, -1},
        {{D(7.9), D(-2.9), Op('%')}, 1},
        {{D(2), D(3), Op('^')}, 8},
        {{D(2), D(2), Op('=')}, 1},
        {{D(2), D(3), Op('=')}, 0},
        {{D(2), D(3), Op('!')}, 1},
        {{D(2), D(3), Op('<')}, 1},
        {{D(2), D(3), Op('>')}, 0},
        {{D(3), D(3), Op('{')}, 1},
        {{D(4), D(3), Op('{')}, 0},
        {{D(3), D(3), Op('}')}, 1},
        {{D(2), D(3), Op('}')}, 0},
        {{D(1), D(2), D(3), Op('?')}, 2},
        {{D(0), D(2), D(3), Op('?')}, 3},
        {{Fn(partestSeven)}, 7},
        {{D(3), Fn(partestSqr)}, 9},
        {{D(10), D(3), Fn(partestSub)}, 7},  // the deepest operand is the first argument
        {{Pp(&other), D(1), Op('+')}, 5},
        {{lower}, 6},
        {{D(1), D(2), Op('+'), D(3), D(4), Op('*'), Op('+')}, 15},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        cPar p("p");
        p.setDoubleValue(toArray(cases[i].x), (int)cases[i].x.size());
        EXPECT_EQ(p.type(), 'X');
        EXPECT_DOUBLE_EQ(p.doubleValue(), cases[i].result);
    }
}

TEST(Par, BadlyFormedReversePolishExpressions)
{
    E nullPar = Pp(nullptr);
    // The cast selects the one-argument assignment; a bare nullptr could match several of them.
    E nullFn = Fn((MathFunc1Arg) nullptr);
    E unknownType = D(1);
    unknownType.type = 'Z';
    std::vector<E> pushes21(21, D(1));
    std::vector<E> pushes20(20, D(1));
    // Twenty pushes followed by 19 additions leave 20 - 19 = 1 value, the sum 20. This is the
    // deepest stack that the test expects to work.
    for (int i = 0; i < 19; i++)
        pushes20.push_back(Op('+'));
    // The rows cover an empty expression, too few operands, values left over, too many pushes,
    // unknown operators and types, null pointers and a remainder by zero. All of them end in the
    // same message.
    const std::vector<std::vector<E>> cases = {
        {},
        {D(1), Op('+')},
        {D(1), D(2)},
        pushes21,
        {D(1), D(2), Op('$')},
        {unknownType},
        {D(1), D(2), Op('?')},
        {D(1), Fn(partestSub)},
        {nullPar},
        {D(1), nullFn},
        {D(7), D(0), Op('%')},
        {Op('+')},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        cPar p("p");
        // Setting a malformed array succeeds; the fault is reported when the value is read. A null
        // array is different and is already refused by the setter, as the last check shows.
        p.setDoubleValue(toArray(cases[i]), (int)cases[i].size());
        EXPECT_EQ(errorOf([&] { p.doubleValue(); }), "Badly formed Reverse Polish expression");
    }
    cPar full("full");
    full.setDoubleValue(toArray(pushes20), (int)pushes20.size());
    EXPECT_EQ(full.doubleValue(), 20);

    EXPECT_EQ(errorOf([&] { full.setDoubleValue((cPar::ExprElem *)nullptr, 0); }),
              "setValue(): Type reverse Polish expression (X) does not suit arg types");
}

TEST(Par, ExpressionReferringToItselfIsAnErrorNotARecursion)
{
    cPar p("p"), q("q");
    // p computes q + 1 and q leads back to p, so reading p would need p's own value. The error
    // must also leave p usable: once the link is cancelled q is 0, and the same expression gives
    // 1.
    p.setDoubleValue(toArray({Pp(&q), D(1), Op('+')}), 3);
    q.setRedirection(&p);
    EXPECT_EQ(errorOf([&] { p.doubleValue(); }), "Badly formed Reverse Polish expression");
    q.cancelRedirection();
    EXPECT_EQ(p.doubleValue(), 1);
}

TEST(Par, OwnedParametersOfExpressions)
{
    cPar constant("constant");
    constant.setLongValue(5);
    cPar computed("computed");
    computed.setDoubleValue(partestSeven);

    E r1, r2;
    // Assigning a parameter object, not its address, gives an 'R' element that holds its own copy.
    // Pp() in contrast refers to the original.
    r1 = constant;  // a private copy
    r2 = computed;
    ASSERT_EQ(r1.type, 'R');
    cPar *computedCopy = r2.p;
    E *x = toArray({r1, r2, Op('*')});
    cPar p("p");
    // Taken after the private copies exist, so the later difference of one comes from the deleted
    // constant alone.
    long before = cObject::liveObjectCount();
    p.setDoubleValue(x, 3);
    // the constant was folded into the expression and its parameter deleted
    EXPECT_EQ(x[0].type, 'D');
    EXPECT_EQ(x[0].d, 5);
    EXPECT_EQ(cObject::liveObjectCount(), before - 1);
    EXPECT_EQ(computedCopy->owner(), &p);
    EXPECT_EQ(p.doubleValue(), 35);

    // The copy needs its own array and its own computed parameter; otherwise releasing p's value
    // below would leave q pointing to deleted memory. The result stays 5 * 7 = 35.
    cPar q(p);
    EXPECT_EQ(q.doubleValue(), 35);
    p.setLongValue(0);  // releases the array and the owned parameter
    EXPECT_EQ(q.doubleValue(), 35);
    EXPECT_EQ(errorOf([&] { q.equalsTo(&q); }), "equalsTo() with X type not implemented");
}

// ---- redirection

TEST(Par, RedirectionAndCircularity)
{
    cPar a("a"), b("b"), c("c");
    b.setDoubleValue(3.5);
    a.setRedirection(&b);
    EXPECT_TRUE(a.isRedirected());
    EXPECT_EQ(a.redirection(), &b);
    EXPECT_EQ(a.type(), 'D');
    EXPECT_EQ(a.doubleValue(), 3.5);
    // A redirected parameter does not count as constant even though its target holds a plain
    // number, since the value behind the link may change.
    EXPECT_FALSE(a.isConstant());

    EXPECT_EQ(errorOf([&] { b.setRedirection(&a); }), "cPar indirection would create circular reference");
    EXPECT_EQ(errorOf([&] { c.setRedirection(&c); }), "cPar indirection would create circular reference");
    EXPECT_EQ(errorOf([&] { c.setRedirection(nullptr); }), "setValue(): Type indirect (I) does not suit arg types");
    // A refused redirection must leave the parameter as it was, so b keeps its value and c its
    // initial type.
    EXPECT_FALSE(b.isRedirected());
    EXPECT_EQ(c.type(), 'L');

    a.setLongValue(5);  // acts on the target
    EXPECT_TRUE(a.isRedirected());
    EXPECT_EQ(b.type(), 'L');
    EXPECT_EQ(b.longValue(), 5);

    // redirecting a redirected parameter moves its target
    a.setRedirection(&c);
    // The call travels down the chain, giving a -> b -> c. Linking c to a would then close a loop
    // of three, so the search for circles has to follow all the links, not just the first.
    EXPECT_EQ(a.redirection(), &b);
    EXPECT_EQ(b.redirection(), &c);
    EXPECT_EQ(errorOf([&] { c.setRedirection(&a); }), "cPar indirection would create circular reference");

    // assigning a parameter of the own chain does nothing
    a = b;
    a = c;
    EXPECT_EQ(b.redirection(), &c);
    EXPECT_EQ(c.type(), 'L');

    a.cancelRedirection();
    EXPECT_FALSE(a.isRedirected());
    // Cancelling does not bring back an earlier value or take over the target's: the parameter
    // becomes the long 0.
    EXPECT_EQ(a.longValue(), 0);
    c.cancelRedirection();  // not redirected: unchanged
    EXPECT_EQ(c.type(), 'L');
}

TEST(Par, ConvertToConst)
{
    cPar a("a"), b("b");
    b.setDoubleValue(3.5);
    a.setRedirection(&b);
    // The current value is taken over and the link dropped, so a holds its own 3.5 while b stays
    // untouched.
    a.convertToConst();
    EXPECT_FALSE(a.isRedirected());
    EXPECT_EQ(a.type(), 'D');
    EXPECT_EQ(a.doubleValue(), 3.5);
    EXPECT_EQ(b.doubleValue(), 3.5);

    drawCount = 0;
    a.setDoubleValue(partestDraw);
    // The function is evaluated once and replaced by its result. Both reads below give 1; a
    // function still in place would give 2 and then 3.
    a.convertToConst();
    EXPECT_EQ(a.type(), 'D');
    EXPECT_EQ(a.doubleValue(), 1);
    EXPECT_EQ(a.doubleValue(), 1);

    a.setStringValue("s");
    a.convertToConst();
    EXPECT_EQ(a.type(), 'S');
}

// ---- copying

TEST(Par, CopyDuplicatesOwnedObjectsAndSharesOthers)
{
    cPar p("p");
    // Ownership has to be switched on before the object is set, because the setting decides
    // whether that object is taken over.
    p.takeOwnership(true);
    cStatistic *dist = newDist(2.5);
    p.setDoubleValue(dist);
    EXPECT_EQ(dist->owner(), &p);
    EXPECT_EQ(p.doubleValue(), 2.5);
    EXPECT_EQ(p.info(), dist->fullPath() + " (T)");
    EXPECT_EQ(p.getAsText(), "distribution " + dist->fullPath());
    EXPECT_THAT(dist->fullPath(), ::testing::EndsWith("p.dist"));

    // p and q each need a distribution of their own, since both delete what they own when they are
    // destroyed. Assignment, tried next with q2, follows the same rule.
    cPar q(p);
    EXPECT_EQ(q.doubleValue(), 2.5);
    cPar q2("q2");
    q2 = q;
    EXPECT_EQ(q2.type(), 'T');

    cPar other("other");
    cPar r("r");  // does not take ownership
    r.setObjectValue(&other);
    // Without ownership the object stays in the default list, and the copy below refers to the
    // same object instead of a duplicate.
    EXPECT_EQ(other.owner(), &defaultList);
    cPar s(r);
    EXPECT_EQ(s.objectValue(), &other);

    // Allocated with new because t takes it over and will delete it.
    cPar *obj = new cPar("obj");
    obj->setLongValue(9);
    cPar t("t");
    t.takeOwnership(true);
    t.setObjectValue(obj);
    t.setObjectValue(obj);  // setting the held object again keeps it alive
    EXPECT_EQ(obj->owner(), &t);
    cPar u(t);
    cPar *copied = static_cast<cPar *>(u.objectValue());
    EXPECT_NE(copied, obj);
    EXPECT_EQ(copied->owner(), &u);
    EXPECT_EQ(copied->longValue(), 9);

    struct Visitor : cVisitor {
        std::vector<cObject *> seen;
        void visit(cObject *o) override { seen.push_back(o); }
    } v;
    // An owned object is reported as a child of the parameter, so code that walks the object tree
    // can reach it.
    t.forEachChild(&v);
    EXPECT_EQ(v.seen, std::vector<cObject *>{obj});
}

TEST(Par, CopyOfFlagsPromptAndExpressionObjects)
{
    cPar p("p");
    p.setDoubleValue(new HalfExpr(3));
    p.setPrompt("How much?");
    p.setInput(true);
    // This constructor takes the value, the prompt and the input flag from p but keeps the name
    // given to it.
    cPar q("q", p);
    EXPECT_STREQ(q.name(), "q");
    EXPECT_TRUE(q.isInput());
    EXPECT_STREQ(q.prompt(), "How much?");
    // Reading a parameter still marked as input would ask for a value first, and this test has no
    // application to answer. The flag is cleared so that doubleValue() evaluates the copied
    // expression.
    q.setInput(false);
    EXPECT_EQ(q.type(), 'C');
    p.setLongValue(0);  // deletes p's expression; q has its own
    EXPECT_EQ(q.doubleValue(), 1.5);
    EXPECT_EQ(errorOf([&] { q.equalsTo(&q); }), "equalsTo() with C type not implemented");

    HalfExpr h(1);
    EXPECT_EQ(h.getAsText(), "0.5");
    EXPECT_EQ(errorOf([&] { h.parseText("1"); }), "cDoubleExpression: parseText() does not work with compiled expressions");

    // The casts choose between the setter overloads. A null object is refused right away, with the
    // intended kind named in the message.
    EXPECT_EQ(errorOf([&] { p.setDoubleValue((cDoubleExpression *)nullptr); }),
              "setValue(): Type compiled expression (C) does not suit arg types");
    EXPECT_EQ(errorOf([&] { p.setDoubleValue((cStatistic *)nullptr); }),
              "setValue(): Type random number from distribution (T) does not suit arg types");
}

namespace {
int dupCalls = 0, delCalls = 0;
void *dupInt(void *p) { dupCalls++; return new int(*(int *)p); }
void delInt(void *p) { delCalls++; delete (int *)p; }
}  // namespace

TEST(Par, PointerValuesAndTheirCopies)
{
    cPar p("p");
    // A pointer must be set before it can be configured; on the initial long the call is an error.
    EXPECT_EQ(errorOf([&] { p.configPointer(nullptr, nullptr, 4); }), "configPointer(): type is 'L'; should be 'P'");

    dupCalls = delCalls = 0;
    p.setPointerValue(new int(5));
    p.configPointer(delInt, dupInt);
    {
        cPar q(p);
        // Copying a configured pointer goes through the duplicate function once, and the delete
        // function runs once when q leaves the block. Each parameter thus frees just its own int.
        EXPECT_EQ(dupCalls, 1);
        EXPECT_NE(q.pointerValue(), p.pointerValue());
        EXPECT_EQ(*(int *)q.pointerValue(), 5);
    }
    EXPECT_EQ(delCalls, 1);
    // replacing the pointer keeps the configuration; the old block is the caller's
    int *old = (int *)p.pointerValue();
    p.setPointerValue(new int(6));
    // Replacing one pointer by another does not call the delete function, so the old int is freed
    // by hand. Changing to a long does call it, which takes delCalls from 1 to 2.
    delete old;
    p.setLongValue(1);
    EXPECT_EQ(delCalls, 2);

    char text[] = "abcdefgh";
    p.setPointerValue(text);
    // With no duplicate function but a size, a copy receives a new block with that many bytes.
    // Here sizeof(text) is 9, the eight letters and the terminator, so r reads as a complete
    // string.
    p.configPointer(nullptr, nullptr, sizeof(text));
    cPar r(p);
    EXPECT_NE(r.pointerValue(), (void *)text);
    EXPECT_STREQ((char *)r.pointerValue(), "abcdefgh");
    p.setPointerValue(nullptr);
    p.configPointer(nullptr, nullptr, 0);

    int shared = 1;
    p.setLongValue(0);
    p.setPointerValue(&shared);  // a fresh pointer value has no configuration
    cPar s(p);
    EXPECT_EQ(s.pointerValue(), &shared);
    EXPECT_TRUE(s.equalsTo(&p));
}

TEST(Par, EqualityAndOrdering)
{
    cPar a("a"), b("b");
    a.setLongValue(3);
    b.setLongValue(3);
    EXPECT_TRUE(a.equalsTo(&b));
    b.setDoubleValue(3);
    // Equality requires the same kind as well as the same value, so long 3 and double 3 differ.
    // cmpbyvalue() below compares the numbers across kinds and returns -1, 0 or 1.
    EXPECT_FALSE(a.equalsTo(&b));
    a.setStringValue("xy");
    b.setStringValue("xy");
    EXPECT_TRUE(a.equalsTo(&b));
    a.setDoubleValue(partestAdd, 1, 2);
    b.setDoubleValue(partestAdd, 1, 2);
    EXPECT_TRUE(a.equalsTo(&b));
    b.setDoubleValue(partestAdd, 1, 3);
    EXPECT_FALSE(a.equalsTo(&b));

    a.setDoubleValue(1.5);
    b.setLongValue(2);
    EXPECT_EQ(cPar::cmpbyvalue(&a, &b), -1);
    EXPECT_EQ(cPar::cmpbyvalue(&b, &a), 1);
    b.setDoubleValue(1.5);
    EXPECT_EQ(cPar::cmpbyvalue(&a, &b), 0);
}

TEST(Par, CreatableByClassName)
{
    // Unpacking an object that contains a parameter depends on this lookup, because VecBuffer
    // creates the object from its class name.
    cPolymorphic *p = createOne("cPar");
    ASSERT_TRUE(dynamic_cast<cPar *>(p));
    delete p;
}

// ---- input parameters

TEST_F(ParWithApp, InputParameterTakesTheConfiguredValue)
{
    cModulePar p("speed");
    p.setInput(true);
    app.values["speed"] = " 12.5 ";
    EXPECT_EQ(p.doubleValue(), 12.5);
    // Taking the value clears the input flag. That is why the second read uses the stored 12.5 and
    // the query list does not grow.
    EXPECT_FALSE(p.isInput());
    EXPECT_EQ(app.queried, std::vector<std::string>{std::to_string(simulation.runNumber()) + ":speed"});
    EXPECT_EQ(p.doubleValue(), 12.5);  // read only once
    EXPECT_EQ(app.queried.size(), 1u);

    cModulePar bad("bad");
    bad.setInput(true);
    app.values["bad"] = "abc(";
    EXPECT_EQ(errorOf([&] { bad.longValue(); }), "Wrong value `abc(' for parameter `bad'");
    // The flag survives a failed read, so the parameter still waits for a value and does not pass
    // off its old contents as input.
    EXPECT_TRUE(bad.isInput());

    // reading through a redirection reads the target
    cModulePar a("a"), b("b");
    b.setStringValue("");
    b.setInput(true);
    a.setRedirection(&b);
    app.values["b"] = "\"from ini\"";
    EXPECT_STREQ(a.stringValue(), "from ini");
    EXPECT_TRUE(app.questions.empty());
}

TEST_F(ParWithApp, InputParameterMayKeepItsDefault)
{
    cModulePar p("p");
    p.setLongValue(4);
    p.setInput(true);
    app.useDefault["p"] = true;
    // With no configured text and the default allowed, the value set beforehand counts as the
    // input: the flag is cleared and no question is asked.
    EXPECT_EQ(p.longValue(), 4);
    EXPECT_FALSE(p.isInput());
    EXPECT_TRUE(app.questions.empty());
}

TEST_F(ParWithApp, InputParameterAsksUntilTheAnswerParses)
{
    cModulePar p("p");
    // This value is offered as the default in the prompt, in its text form "1.5". It stays the
    // default for all three questions because the refused answers do not change it.
    p.setDoubleValue(1.5);
    p.setInput(true);
    // The first two replies fail to parse and produce one message each; the third is accepted.
    // Hence three questions but two messages, and the quoted character gives its code.
    app.answers = {"bogus(", "  ", "'x'"};
    EXPECT_EQ(p.longValue(), 'x');
    EXPECT_EQ(app.questions, std::vector<std::string>(3, "Enter parameter `p':"));
    EXPECT_EQ(app.defaults, std::vector<std::string>(3, "1.5"));
    EXPECT_EQ(app.messages, std::vector<std::string>(2, "Syntax error, please try again."));

    cModulePar q("q");
    q.setPrompt("Number of nodes?");
    q.setInput(true);
    app.questions.clear();
    app.answers = {"6"};
    EXPECT_EQ(q.longValue(), 6);
    EXPECT_EQ(app.questions, std::vector<std::string>{"Number of nodes?"});

    // cancelling the prompt is an error, not a value
    cModulePar r("r");
    r.setInput(true);
    EXPECT_EQ(errorOf([&] { r.longValue(); }), cvxErrorText(eCANCEL));
}

// ---- module parameters

namespace {

struct ChangeRecord { std::string name; cModule *context; int contextType; };
// Points to the record list of the running test. It must be set before a watcher can report a
// change, and reset before that list goes out of scope.
std::vector<ChangeRecord> *changes;

class ParWatcher : public cSimpleModule
{
  public:
    void handleMessage(cMessage *) override {}
    void handleParameterChange(const char *parname) override
    {
        // The context is read inside the callback, so the record shows which module and phase were
        // active during the notification, not afterwards.
        changes->push_back({parname, simulation.contextModule(), simulation.contextType()});
    }
};
// The registered type lets findModuleType() create the watcher by name. The interface below gives
// it a numeric and a string parameter, both of which start out as unset input.
Define_Module(ParWatcher);
ModuleInterface(ParWatcher) Parameter(speed, ParType_Numeric) Parameter(label, ParType_String) EndInterface
Register_ModuleInterface(ParWatcher);

}  // namespace

TEST_F(ParWithApp, ModuleParameterReportsChangesOnlyDuringEvents)
{
    std::vector<ChangeRecord> rec;
    changes = &rec;
    cModule *w = findModuleType("ParWatcher")->create("w", nullptr);
    cPar &speed = w->par("speed");
    ASSERT_TRUE(dynamic_cast<cModulePar *>(&speed));
    EXPECT_EQ(static_cast<cModulePar &>(speed).ownerModule(), w);
    EXPECT_EQ(speed.fullPath(), "w.speed");
    EXPECT_TRUE(speed.isInput());
    EXPECT_TRUE(w->par("label").isInput());
    EXPECT_EQ(w->par("label").type(), 'S');

    {
        // The context type holds for this block. A change made during initialization is stored but
        // must not call handleParameterChange().
        cContextTypeSwitcher init(CTX_INITIALIZE);
        speed.setDoubleValue(1);
    }
    EXPECT_TRUE(rec.empty());

    // Saved because the callback runs with w as the context module. The former context has to be
    // back in place once the change has been reported.
    cModule *before = simulation.contextModule();
    {
        cContextTypeSwitcher event(CTX_EVENT);
        speed.setDoubleValue(2);
        // a read of an input parameter is a change too
        app.values["w.label"] = "\"fast\"";
        EXPECT_STREQ(w->par("label").stringValue(), "fast");
    }
    // An ASSERT is needed because the following lines index rec; with fewer records they would
    // read past its end.
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].name, "speed");
    EXPECT_EQ(rec[0].context, w);
    EXPECT_EQ(rec[0].contextType, CTX_EVENT);
    EXPECT_EQ(rec[1].name, "label");
    EXPECT_EQ(simulation.contextModule(), before);
    // a module parameter does not keep the changed flag
    EXPECT_FALSE(speed.changed());

    cPar plain("plain");
    plain.setLongValue(1);
    // Reading the flag also clears it, so the second call returns false without a change in
    // between.
    EXPECT_TRUE(plain.changed());
    EXPECT_FALSE(plain.changed());

    simulation.deleteNetwork();
    changes = nullptr;
}

TEST(Par, ModuleParameterFullPath)
{
    cModulePar p("rate");
    EXPECT_EQ(p.fullPath(), "rate");
    char buf[4];
    // A missing or too small buffer yields a fixed message instead of a partial path, and nothing
    // may be written to a null buffer.
    EXPECT_STREQ(p.fullPath(buf, 3), "(fullPath(): no buffer or buffer too small)");
    EXPECT_STREQ(p.fullPath(nullptr, 100), "(fullPath(): no buffer or buffer too small)");
    cModulePar q(p);
    // A copy does not belong to a module, even when it keeps the name.
    EXPECT_EQ(q.ownerModule(), nullptr);
    cModulePar *d = p.dup();
    EXPECT_STREQ(d->name(), "rate");
    delete d;

    cModule *w = findModuleType("ParWatcher")->create("network", nullptr);
    cModulePar &speed = static_cast<cModulePar &>(w->par("speed"));
    // Twelve bytes leave room for 11 characters: the 7 of "network", the separating dot and three
    // more, which become "...". The full "network.speed" has 13 and fits in the 16 bytes of room.
    char small[12];
    EXPECT_STREQ(speed.fullPath(small, sizeof(small)), "network....");  // name cut to the room left
    char room[16];
    EXPECT_STREQ(speed.fullPath(room, sizeof(room)), "network.speed");
    EXPECT_EQ(speed.fullPath(), "network.speed");
    simulation.deleteNetwork();
}

// ---- packing

TEST(Par, PackAndUnpackRoundTrips)
{
    cPar src("src");
    const std::vector<std::function<void()>> setters = {
        [&] { src.setBoolValue(true); },
        [&] { src.setLongValue(-77); },
        [&] { src.setDoubleValue(0.125); },
        [&] { src.setStringValue("short"); },
        [&] { src.setStringValue(std::string(40, 'z').c_str()); },
        [&] { src.setDoubleValue(partestAdd, 1, 2); },
    };
    for (auto &set : setters) {
        set();
        src.setPrompt("prompt?");
        src.setInput(true);
        SCOPED_TRACE(src.info());
        VecBuffer buf;
        src.netPack(&buf);
        cPar dst("dst");
        // Unpacking replaces the name, prompt and flag along with the value, so dst becomes "src".
        // Its own name does not survive.
        dst.netUnpack(&buf);
        EXPECT_TRUE(buf.fullyRead());
        EXPECT_STREQ(dst.name(), "src");
        EXPECT_STREQ(dst.prompt(), "prompt?");
        EXPECT_TRUE(dst.isInput());
        // Both flags are cleared so that the comparison uses the transmitted values and does not
        // start an input read.
        dst.setInput(false);
        src.setInput(false);
        EXPECT_TRUE(dst.equalsTo(&src));
    }

    // an owned object travels with the parameter
    cPar holder("holder");
    holder.takeOwnership(true);
    cPar *inner = new cPar("inner");
    inner->setLongValue(8);
    holder.setObjectValue(inner);
    VecBuffer buf;
    holder.netPack(&buf);
    cPar dst("dst");
    dst.netUnpack(&buf);
    cPar *got = dynamic_cast<cPar *>(dst.objectValue());
    ASSERT_TRUE(got);
    EXPECT_NE(got, inner);
    // dst was not told to take ownership, yet it must own the unpacked object, because nobody else
    // holds a pointer to the newly created copy.
    EXPECT_EQ(got->owner(), &dst);
    EXPECT_EQ(got->longValue(), 8);
}

TEST(Par, PackingRefusals)
{
    cPar p("p"), other("other");
    int x = 0;
    struct Case { std::function<void()> set; const char *error; };
    const std::vector<Case> cases = {
        {[&] { p.setRedirection(&other); }, "netPack(): transmitting indirect values (type 'I') not supported"},
        {[&] { p.setDoubleValue(toArray({D(1)}), 1); }, "netPack(): transmitting expressions (type 'X') not supported"},
        {[&] { p.setPointerValue(&x); }, "netPack(): cannot transmit pointer to unknown data structure (type 'P')"},
        {[&] { p.setXMLValue(nullptr); }, "netPack(): cannot transmit pointer to XML element (type 'M')"},
        {[&] { p.setDoubleValue(partestUnregistered, 1); }, "netPack(): cannot transmit unregistered function"},
        {[&] { p.setObjectValue(&other); }, "netPack(): cannot transmit pointer to \"external\" object"},
    };
    for (const Case &c : cases) {
        c.set();
        VecBuffer buf;
        EXPECT_EQ(errorOf([&] { p.netPack(&buf); }), c.error);
        // The link has to be cancelled first; otherwise the reset to 0 would land in other and
        // leave p redirected for the next row.
        p.cancelRedirection();
        p.setLongValue(0);
    }

    // a function unknown on the receiving side
    VecBuffer buf;
    // A message written by hand in the order netUnpack() reads it. Since the buffer keeps no
    // types, the literals must have the right ones: char for the kind, int for the argument count,
    // double for the arguments. Four arguments are sent even though the count is 2.
    buf.pack("p");
    buf.pack('F');
    buf.pack(false);
    buf.pack(false);
    buf.pack("");
    buf.pack("nosuchfunction");
    buf.pack(2);
    for (int i = 0; i < 4; i++)
        buf.pack(0.0);
    EXPECT_EQ(errorOf([&] { p.netUnpack(&buf); }),
              "netUnpack(): transmitted function `nosuchfunction' with 2 args not registered here");

    VecBuffer ibuf;
    ibuf.pack("p");
    // Just the name and the kind are packed. The expected message therefore also shows that the
    // kind is refused before more fields are read, which would fail with "read past end".
    ibuf.pack('I');
    EXPECT_EQ(errorOf([&] { p.netUnpack(&ibuf); }), "netUnpack(): unpacking types I, P, X, M not implemented");
}
