// Runtime shell pieces: the command line, word splitting, library loading,
// the user-interface registry and the forwarding facade ev.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "envir/appreg.h"
#include "envir/arglist.h"
#include "envir/corvexapp.h"
#include "envir/envirutils.h"
#include "sim/carray.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cregistrylists.h"

namespace {

// Puts the error code in front of the message, so one comparison checks both, as in "30:
// Simulation cancelled".
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (cRuntimeError &e) {
        return std::to_string(e.errorCode()) + ": " + e.message();
    }
    return "(no error)";
}

// Builds an argv from words; the strings live as long as the object.
struct Argv {
    // ptrs points into the strings held here, so words must not change after construction. A
    // copied Argv would still point at the strings of the object it was copied from.
    std::vector<std::string> words;
    std::vector<char *> ptrs;
    explicit Argv(std::vector<std::string> w) : words(std::move(w))
    {
        for (std::string &s : words)
            ptrs.push_back(&s[0]);
        // Ends the array with a null pointer as the argv of main does. argc() counts words and so
        // leaves the terminator out.
        ptrs.push_back(nullptr);
    }
    int argc() const { return (int)words.size(); }
    char **argv() { return ptrs.data(); }
};

}  // namespace

// An application that records what the facade hands it.
class EnvTestApp : public TCorvexApp
{
  public:
    std::string out;
    int flushes = 0;
    std::vector<std::string> messages;
    bool gui = false;
    // Makes gets() report a cancel, which it does by returning true; false means that buf holds an
    // answer.
    bool cancelGets = false;
    std::string reply = "answer";
    std::string prompt, defaultSeen;
    int lenSeen = 0;
    // Returned as it is by askYesNo(): 1 is yes, 0 is no and -1 is cancel.
    int yesNo = 1;
    std::string question;
    int deletedObjects = 0, sentMessages = 0, bubbles = 0, breakpoints = 0;

    explicit EnvTestApp(ArgList *args) : TCorvexApp(args, nullptr) {}
    int run() override { return 42; }
    // Writes through ev rather than straight into out, so in the help test this text arrives in
    // sequence with the rest of the help.
    void printInterfaceHelp() override { ev << "  -r <run>      Test interface option.\n\n"; }
    bool isGUI() override { return gui; }
    void putMessage(const char *s) override { messages.push_back(s); }
    void sputn(const char *s, int n) override { out.append(s, n); }
    void flush() override { flushes++; }
    bool gets(const char *p, char *buf, int len) override
    {
        prompt = p;
        // buf carries the default in and the answer out, so the default has to be saved before the
        // reply overwrites it.
        defaultSeen = buf;
        lenSeen = len;
        if (cancelGets)
            return true;
        // strncpy writes no terminator when the reply has len characters or more, hence the
        // explicit zero in the last place. len must be at least 1.
        strncpy(buf, reply.c_str(), len);
        buf[len - 1] = '\0';
        return false;
    }
    int askYesNo(const char *q) override
    {
        question = q;
        return yesNo;
    }
    void objectDeleted(cObject *) override { deletedObjects++; }
    void messageSent(cMessage *, cGate *) override { sentMessages++; }
    void bubble(cModule *, const char *) override { bubbles++; }
    void breakpointHit(const char *, cSimpleModule *) override { breakpoints++; }
};

//---- command line

TEST(ArgList, OptionValuesByLetterAndOccurrence)
{
    struct Case { std::vector<std::string> args; char letter; int k; const char *expected; };
    // k counts occurrences of the letter from 0, whichever case it is written in. An occurrence
    // without a value still takes a number: of the three -f options in the first rows the middle
    // one yields null, and c.ini is found at k = 2, not 1. A lone "-" is not accepted as a value
    // either.
    const std::vector<Case> cases = {
        {{"prog", "-f", "a.ini", "-f", "-f", "c.ini"}, 'f', 0, "a.ini"},
        {{"prog", "-f", "a.ini", "-f", "-f", "c.ini"}, 'f', 1, nullptr},  // followed by an option
        {{"prog", "-f", "a.ini", "-f", "-f", "c.ini"}, 'f', 2, "c.ini"},
        {{"prog", "-f", "a.ini", "-f", "-f", "c.ini"}, 'f', 3, nullptr},
        {{"prog", "-F", "x.ini"}, 'f', 0, "x.ini"},
        {{"prog", "-fx.ini"}, 'f', 0, "x.ini"},
        {{"prog", "-fx.ini"}, 'F', 0, "x.ini"},
        {{"prog", "-f"}, 'f', 0, nullptr},
        {{"prog", "-l", "libA", "-u", "Rovuv", "-l", "libB"}, 'l', 1, "libB"},
        {{"prog", "-l", "libA", "-u", "Rovuv", "-l", "libB"}, 'u', 0, "Rovuv"},
        {{"prog", "-f", "-"}, 'f', 0, nullptr},
        {{"-f", "prog"}, 'f', 0, nullptr},  // argv[0] is the program, never an option
        {{"prog", "x.ini"}, 'f', 0, nullptr},
    };
    for (Case c : cases) {
        Argv a(c.args);
        ArgList args(a.argc(), a.argv());
        const char *v = args.argValue(c.letter, c.k);
        if (c.expected)
            EXPECT_STREQ(v, c.expected) << c.letter << " #" << c.k;
        else
            EXPECT_EQ(v, nullptr) << c.letter << " #" << c.k;
    }
}

TEST(ArgList, ArgGivenAndRawArguments)
{
    Argv a({"prog", "-H", "-l", "lib", "plain"});
    ArgList args(a.argc(), a.argv());
    // Options are found in either case. The word "plain" does not make 'p' given, because it has
    // no dash. The argument count includes the program name.
    EXPECT_TRUE(args.argGiven('h'));
    EXPECT_TRUE(args.argGiven('L'));
    EXPECT_FALSE(args.argGiven('f'));
    EXPECT_FALSE(args.argGiven('p'));
    EXPECT_EQ(args.argCount(), 5);
    EXPECT_EQ(args.argVector(), a.argv());
}

TEST(WordTokenizer, BlankSeparatedWordsAndQuotedWords)
{
    struct Case { const char *text; std::vector<std::string> words; };
    // An empty pair of quotes is a word of its own, whereas empty, blank or null text holds no
    // words. A missing closing quote lets the word run to the end of the text.
    const std::vector<Case> cases = {
        {"a b\tc", {"a", "b", "c"}},
        {"  lead   trail \t", {"lead", "trail"}},
        {"\"two words\" next", {"two words", "next"}},
        {"\"unterminated rest", {"unterminated rest"}},
        {"x\"y z", {"x\"y", "z"}},  // quotes count only at a word's start
        {"\"\"", {""}},
        {"", {}},
        {" \t ", {}},
        {nullptr, {}},
    };
    for (const Case &c : cases) {
        WordTokenizer t(c.text);
        std::vector<std::string> words;
        // Each word is copied into a std::string at once, so the loop does not rely on the
        // returned pointer after the next call. Once the words are used up, nextToken() has to
        // return null.
        while (t.hasMoreTokens())
            words.push_back(t.nextToken());
        EXPECT_EQ(words, c.words) << (c.text ? c.text : "null");
        EXPECT_EQ(t.nextToken(), nullptr);
    }
}

TEST(LoadSharedLibrary, AFailureNamesTheLibraryWithItsSuffix)
{
    std::string msg = errorOf([] { loadSharedLibrary("corvex-no-such-lib"); });
    // rfind with position 0 can match at the start alone, so this is a prefix test. What follows
    // comes from the system's loader and varies, so the next check asks just for some text to be
    // there.
    EXPECT_EQ(msg.rfind("54: Cannot load library 'corvex-no-such-lib.so': ", 0), 0u) << msg;
    EXPECT_GT(msg.size(), strlen("54: Cannot load library 'corvex-no-such-lib.so': "));  // the loader's reason
}

//---- user-interface registry

static TCorvexApp *createEnvTestApp(ArgList *args, cConfiguration *)
{
    return new EnvTestApp(args);
}

TEST(AppRegistry, RegistrationsAreFoundByNameAndCreateTheirApplication)
{
    EXPECT_STREQ(corvexapps->name(), "corvexapps");
    EXPECT_EQ(corvexapps->owner(), nullptr);
    // Adds an entry holding the name, the score, the description and the function that createOne()
    // calls. The test takes it out again at its end, so that other tests do not find this
    // interface.
    cvxRegisterCorvexApp("EnvTestUI", 7, "test interface", createEnvTestApp);
    auto *reg = dynamic_cast<cCorvexAppRegistration *>(corvexapps->get("EnvTestUI"));
    ASSERT_NE(reg, nullptr);
    EXPECT_STREQ(reg->className(), "cCorvexAppRegistration");
    EXPECT_EQ(reg->info(), "test interface");
    EXPECT_STREQ(reg->description(), "test interface");
    EXPECT_EQ(reg->score(), 7);

    Argv a({"prog"});
    TCorvexApp *app = reg->createOne(new ArgList(a.argc(), a.argv()), nullptr);
    ASSERT_NE(dynamic_cast<EnvTestApp *>(app), nullptr);
    EXPECT_EQ(app->argList()->argCount(), 1);
    delete app;

    cCorvexAppRegistration *copy = reg->dup();
    EXPECT_STREQ(copy->name(), "EnvTestUI");
    EXPECT_EQ(copy->score(), 7);
    EXPECT_STREQ(copy->description(), "test interface");
    // Starts with a different name, score and description and no creator function, so the checks
    // after the assignment show which parts were taken over.
    cCorvexAppRegistration assigned("other", 1, "other one", nullptr);
    assigned = *reg;
    EXPECT_STREQ(assigned.name(), "other");  // names are not assigned
    EXPECT_EQ(assigned.score(), 7);
    EXPECT_STREQ(assigned.description(), "test interface");
    // Creating an application through the duplicate shows that dup() carries over the creator
    // function and not just the descriptive fields.
    TCorvexApp *viaCopy = copy->createOne(new ArgList(a.argc(), a.argv()), nullptr);
    EXPECT_NE(dynamic_cast<EnvTestApp *>(viaCopy), nullptr);
    delete viaCopy;
    delete copy;

    // remove() hands the entry back, and deleting it is left to the caller. reg is dangling from
    // here on.
    delete corvexapps->remove(reg);
    EXPECT_EQ(corvexapps->get("EnvTestUI"), nullptr);
}

//---- the facade

class Facade : public testing::Test
{
  protected:
    // A member, so the strings behind the argument list live longer than the application, which
    // TearDown() deletes.
    Argv argv{{"prog", "-x", "1"}};
    EnvTestApp *app = nullptr;

    void SetUp() override
    {
        ev.flush();  // whatever earlier tests left pending goes to standard output, not here
        app = new EnvTestApp(new ArgList(argv.argc(), argv.argv()));
        ev.app = app;
    }
    void TearDown() override
    {
        // The order matters. Tracing is enabled first because flush() does nothing while it is
        // disabled; leftover text then goes to this test's application, which is detached before
        // it is deleted. The settings are global and would otherwise leak into later tests.
        ev.disable_tracing = false;
        ev.setGUI(false);
        ev.flush();
        ev.app = nullptr;
        delete app;
    }
};

TEST_F(Facade, TraceTextIsPassedOnAtNewlineOrFlush)
{
    // None of the three pieces holds a newline, so they gather in one buffer and the application
    // sees nothing until the newline below.
    ev.printf("a=%d", 1);
    ev.puts(" b");
    ev << " c" << 3;
    EXPECT_EQ(app->out, "");
    ev << "\n";
    EXPECT_EQ(app->out, "a=1 b c3\n");

    ev.puts("p\nq");  // a piece holding a newline passes on the buffer's whole content
    EXPECT_EQ(app->out, "a=1 b c3\np\nq");

    app->out.clear();
    ev << "tail";
    // Closes an unfinished line by adding the newline itself, while flush() further down passes
    // the text on without one.
    ev.flushlastline();
    EXPECT_EQ(app->out, "tail\n");
    ev.flushlastline();  // nothing unfinished: nothing added
    EXPECT_EQ(app->out, "tail\n");

    ev << "pending";
    int flushes = app->flushes;
    ev.flush();
    EXPECT_EQ(app->out, "tail\npending");
    EXPECT_EQ(app->flushes, flushes + 1);

    // Bypasses the buffer and honours the length, so just two of the three characters arrive.
    ev.sputn("raw", 2);  // straight to the application
    EXPECT_EQ(app->out, "tail\npendingra");
}

TEST_F(Facade, DisabledTracingSuppressesTraceAndPerMessageNotifications)
{
    // Without this the missing bubble would prove nothing, since bubbles are also dropped when the
    // interface is not graphical.
    ev.setGUI(true);
    ev.disable_tracing = true;
    EXPECT_TRUE(ev.disabled());
    ev.printf("hidden %d\n", 1);
    ev.puts("hidden\n");
    ev << "streamed, then dropped\n";
    ev.sputn("raw", 3);
    ev.flush();
    ev.messageSent(nullptr);
    ev.bubble(nullptr, "hi");
    ev.breakpointHit("bp", nullptr);  // always forwarded
    EXPECT_EQ(app->out, "");
    EXPECT_EQ(app->flushes, 0);
    EXPECT_EQ(app->sentMessages, 0);
    EXPECT_EQ(app->bubbles, 0);
    EXPECT_EQ(app->breakpoints, 1);

    // After this, out holds "shown\n" and nothing else, so the text streamed earlier was discarded
    // and not merely held back.
    ev.disable_tracing = false;
    ev << "shown\n";
    ev.messageSent(nullptr);
    ev.bubble(nullptr, "hi");
    EXPECT_EQ(app->out, "shown\n");
    EXPECT_EQ(app->sentMessages, 1);
    EXPECT_EQ(app->bubbles, 1);

    ev.setGUI(false);  // bubbles only for a graphical interface
    ev.bubble(nullptr, "hi");
    EXPECT_EQ(app->bubbles, 1);
}

TEST_F(Facade, ObjectDeletionIsReported)
{
    // Compares against a starting count, so deletions already reported do not matter. The report
    // comes when tmp goes out of scope at the closing brace.
    int before = app->deletedObjects;
    {
        cObject tmp("tmp");
    }
    EXPECT_EQ(app->deletedObjects, before + 1);
}

TEST_F(Facade, MessagesGoToTheApplicationEvenWithTracingDisabled)
{
    ev.disable_tracing = true;
    ev.printfmsg("hello %d", 5);
    ASSERT_EQ(app->messages.size(), 1u);
    EXPECT_EQ(app->messages[0], "hello 5");
}

TEST_F(Facade, GetsReturnsTheAnswerOrRaisesOnCancel)
{
    char buf[16] = "dflt";
    EXPECT_TRUE(ev.gets("Name?", buf, sizeof(buf)));
    EXPECT_STREQ(buf, "answer");
    EXPECT_EQ(app->prompt, "Name?");
    EXPECT_EQ(app->defaultSeen, "dflt");
    EXPECT_EQ(app->lenSeen, 16);

    app->reply = "typed";
    // This form returns a string and uses a buffer of its own, so the length passed on is 1023 and
    // a default of 2000 characters is cut to its first 1023. Without a default the application
    // sees an empty string.
    EXPECT_EQ(ev.gets("Again?", "default"), "typed");
    EXPECT_EQ(app->defaultSeen, "default");
    EXPECT_EQ(app->lenSeen, 1023);
    std::string longDefault(2000, 'd');
    ev.gets("Long?", longDefault.c_str());
    EXPECT_EQ(app->defaultSeen, longDefault.substr(0, 1023));
    ev.gets("None?");
    EXPECT_EQ(app->defaultSeen, "");

    // Both forms turn the application's cancel into error 30, so a caller never has to tell an
    // answer from a cancel.
    app->cancelGets = true;
    EXPECT_EQ(errorOf([&] { ev.gets("Name?", buf, sizeof(buf)); }), "30: Simulation cancelled");
    EXPECT_EQ(errorOf([&] { ev.gets("Name?", "x"); }), "30: Simulation cancelled");
}

TEST_F(Facade, AskYesNoFormatsTheQuestionAndRaisesOnCancel)
{
    app->yesNo = 1;
    EXPECT_TRUE(ev.askYesNo("Delete %d objects?", 3));
    EXPECT_EQ(app->question, "Delete 3 objects?");
    app->yesNo = 0;
    EXPECT_FALSE(ev.askYesNo("Sure?"));
    app->yesNo = -1;
    EXPECT_EQ(errorOf([&] { ev.askYesNo("Sure?"); }), "30: Simulation cancelled");
}

TEST_F(Facade, RunAndArgumentsComeFromTheApplication)
{
    EXPECT_EQ(ev.run(), 42);
    EXPECT_EQ(ev.argCount(), 3);
    EXPECT_EQ(ev.argVector(), argv.argv());
    EXPECT_FALSE(memoryIsLow());
    // Without an application run() returns 1 and memoryIsLow() still answers false. The pointer is
    // put back so that TearDown() flushes to the application as usual.
    ev.app = nullptr;
    EXPECT_EQ(ev.run(), 1);
    EXPECT_FALSE(memoryIsLow());
    ev.app = app;
}

TEST_F(Facade, HelpTextListsOptionsInterfaceHelpAndComponents)
{
    // Gives the component list a known entry. It is removed before the checks below, so a failing
    // check cannot leave it behind in the global list.
    cObject *modtype = new cObject("EnvTestModType");
    modtypes->add(modtype);
    app->printHelp();
    delete modtypes->remove(modtype);

    const std::string expectedStart =
        "\n"
        "Command line options:\n"
        "  -h            Print this help and exit.\n"
        "  -f <inifile>  Use the given ini file instead of corvex.ini. Multiple\n"
        "                -f options are accepted to load several ini files.\n"
        "  -u <ui>       Selects the user interface. Standard choices are Vudodu\n"
        "                and Rovuv. To make a user interface available, you need\n"
        "                to link the simulation executable with the vudodu/rovuv\n"
        "                library, or load it as shared library via the -l option.\n"
        "  -l <library>  Load the specified shared library (.so or .dll) on startup.\n"
        "                The file name should be given without the .so or .dll suffix\n"
        "                (it will be appended automatically.) The loaded module may\n"
        "                contain simple modules, plugins, etc. Multiple -l options\n"
        "                can be present.\n"
        "\n"
        "  -r <run>      Test interface option.\n"
        "\n"
        "The following components are available:\n";
    // Compares the beginning alone, because the component list that follows depends on what else
    // is registered in the test program.
    EXPECT_EQ(app->out.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(app->out.find("  module types:\n"), std::string::npos);
    EXPECT_NE(app->out.find("    EnvTestModType\n"), std::string::npos);
    // Other code in the program may have registered networks, so the missing heading can be
    // checked only when the list is empty.
    if (networks->items() == 0) {
        EXPECT_EQ(app->out.find("  networks:\n"), std::string::npos);  // empty lists get no heading
    }
}

TEST(FacadeWithoutApplication, MessagesAndWarningsGoToStandardOutput)
{
    ASSERT_EQ(ev.app, nullptr);
    // Clears text left by earlier tests before the capture starts, as it would otherwise appear in
    // front of the expected output.
    ev.flush();
    testing::internal::CaptureStdout();
    ev.printfmsg("hello %d", 5);
    // The newline passes on the whole piece, including the unfinished "line ". The word "two" then
    // waits for flush(), and sputn() adds "xy" directly behind it.
    ev << "line one\nline ";
    ev << "two";
    ev.flush();
    ev.sputn("xyz", 2);
    cObject obj("stray");
    ev.undisposedObject(&obj);
    std::string out = testing::internal::GetCapturedStdout();
    std::string expected = "\n<!> hello 5\n\nline one\nline twoxy"
                           "<!> WARNING: global object variable (DISCOURAGED) detected: (cObject)`.stray' at ";
    // Only the prefix is compared, since the text ends in the object's address, which differs from
    // run to run.
    EXPECT_EQ(out.substr(0, expected.size()), expected);
}
