// Malformed input to the corvex program: broken ini, NED and XML files and bad
// command lines. Each must end in exactly one clear error line naming the
// file (and the line, where there is one), a non-zero exit code without a
// crash, and the result files of an earlier run left as they were. Problems
// that the NED library finds are also printed by it, as lines of their own,
// before the loader's error.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/apptestutil.h"
#include "tests/testutil.h"

namespace {

const std::string fixtures = testDataPath("malformed");

// Lines that report an error: the program's own ("<!> ...") and the NED
// library's ("error: ..." or "<location>: error: ...").
std::vector<std::string> errorLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("<!>") != std::string::npos || line.rfind("error: ", 0) == 0 ||
            line.find(": error: ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
    return s;
}

struct Case {
    const char *name;
    // "%D" stands for the fixture directory (names in its ini files are
    // relative to ini/), "%G" for the directory of the generated inputs
    const char *arguments;
    char stream;            // 'o': standard output (errors before the interface runs), 'e': standard error
    std::vector<const char *> parts;  // each must occur in the error line; "%D" and "%G" as above
    const char *nedline = nullptr;    // the NED library's own line before it, on standard error; "%D" and "%G" as above
};

// A chain of n terms joined by op, such as "1 || 1 || 1".
std::string chain(const char *op, int n)
{
    std::string s = "1";
    for (int i = 1; i < n; i++)
        s += op + std::string("1");
    return s;
}

// Inputs whose size is the point: long operator chains in NED files, each
// with an ini file that loads it.
std::string generateInputs()
{
    std::string dir = scratchDir("malformed-generated");
    auto write = [&](const std::string &name, const std::string &ned, const char *network) {
        writeFileText(dir + "/" + name + ".ned", ned);
        writeFileText(dir + "/" + name + ".ini", "[General]\npreload-ned-files = " + name + ".ned\nnetwork = " + network +
                                                     "\nsim-time-limit = 5s\n");
    };
    const std::string box = "module Box\n    gates:\n        in: in[];\n        out: out[];\nendmodule\n";
    write("chain-or", "module M\n    parameters:\n        p: numeric;\nendmodule\n"
                      "network net : M\n    parameters:\n        p = " + chain(" || ", 35000) + ";\nendnetwork\n", "net");
    write("chain-vectorsize", box + "module M\n    submodules:\n        a: Box[" + chain("*", 35000) + "];\nendmodule\n"
                              "network net : M\nendnetwork\n", "net");
    write("chain-condition", box + "module M\n    submodules:\n        a: Box;\n    connections nocheck:\n"
                             "        a.out++ --> a.in++ if " + chain(" && ", 35000) + ";\nendmodule\n"
                             "network net : M\nendnetwork\n", "net");
    // loaded but never built: the run uses the compiled network
    write("chain-unbuilt", "module M\n    parameters:\n        p: numeric;\nendmodule\n"
                           "network net : M\n    parameters:\n        p = " + chain("+", 500000) + ";\nendnetwork\n", "tavel01");
    return dir;
}

}  // namespace

TEST(MalformedInput, OneErrorLineNonZeroExitAndEarlierResultsKept)
{
    // a good run first; its result files are put beside every broken run
    std::string gooddir = scratchDir("malformed-good");
    ProgramRun good = runCorvex(gooddir, "-u Vudodu -f '" + fixtures + "/good.ini'");
    ASSERT_EQ(0, good.exitcode) << good.out << good.err;
    const std::string vec = readFileText(gooddir + "/corvex.vec");
    const std::string sca = readFileText(gooddir + "/corvex.sca");
    ASSERT_FALSE(vec.empty());
    ASSERT_FALSE(sca.empty());

    std::vector<Case> cases = {
        // ini files
        {"missing ']'", "-f %D/ini/missing-bracket.ini", 'o',
         {"Error during startup: Error reading `%D/ini/missing-bracket.ini' line 4: missing ']'"}},
        {"entry before section", "-f %D/ini/entry-before-section.ini", 'o',
         {"Error reading `%D/ini/entry-before-section.ini' line 2: no section header (e.g. [General]) seen yet"}},
        {"unclosed quote", "-f %D/ini/unclosed-quote.ini", 'o',
         {"Error reading `%D/ini/unclosed-quote.ini' line 4: no closing quote"}},
        {"include cycle", "-f %D/ini/include-cycle.ini", 'o',
         {"Error reading `include-cycle2.ini' line 2: recursive include of `include-cycle.ini'"}},
        {"missing include", "-f %D/ini/include-missing.ini", 'o',
         {"Error during startup: Cannot open ini file `no-such-file.ini' (included from %D/ini/include-missing.ini line 3)"}},
        {"binary garbage", "-f %D/ini/binary-garbage.ini", 'o', {"Error reading `%D/ini/binary-garbage.ini' line "}},
        {"overlong line", "-f %D/ini/overlong-line.ini", 'o',
         {"Error reading `%D/ini/overlong-line.ini' line 3: line too long, sorry"}},
        {"bad bool", "-f %D/ini/bad-bool.ini", 'e',
         {"<!> Error: Configuration error: fname-append-host=maybe is not a valid bool value", "%D/ini/bad-bool.ini:4"}},
        {"bad time", "-f %D/ini/bad-time.ini", 'e',
         {"sim-time-limit=10 weeks is not a valid time", "%D/ini/bad-time.ini:3"}},
        {"unknown network", "-f %D/ini/unknown-network.ini", 'e',
         {"Network `no-such-network' not found", "%D/ini/unknown-network.ini:2"}},
        {"num-rngs=abc", "-f %D/ini/num-rngs-abc.ini", 'e',
         {"num-rngs=abc is not a valid integer", "%D/ini/num-rngs-abc.ini:4"}},
        // numbers that overflow or would eat all memory
        {"num-rngs huge", "-f %D/ini/num-rngs-huge.ini", 'e',
         {"num-rngs=2147483647 is out of range: 0 to 100000 generators allowed", "%D/ini/num-rngs-huge.ini:4"}},
        {"total-stack-kb huge", "-f %D/ini/total-stack-kb.ini", 'e',
         {"total-stack-kb=2147483647 is out of range", "%D/ini/total-stack-kb.ini:4"}},
        {"scalar precision huge", "-f %D/ini/scalar-precision.ini", 'e',
         {"output-scalar-precision=2147483647 is not a valid precision", "%D/ini/scalar-precision.ini:4"}},
        {"vector precision huge", "-f %D/ini/vector-precision.ini", 'e',
         {"output-vector-precision=2147483647 is not a valid precision", "%D/ini/vector-precision.ini:4"}},
        {"real-time scaling tiny", "-f %D/ini/rt-scaling.ini", 'e',
         {"realtimescheduler-scaling=1e-300 is out of range", "%D/ini/rt-scaling.ini:5"}},
        // NED files named by preload-ned-files
        {"NED syntax error", "-f %D/ini/ned-syntax.ini", 'e',
         {"errors while loading or parsing file `%D/ini/../ned/syntax.ned'", "%D/ini/../ned/syntax.ned:5: syntax error"},
         "error: %D/ini/../ned/syntax.ned:5: syntax error, unexpected IN, expecting ':'"},
        {"NED unknown module type", "-f %D/ini/ned-unknowntype.ini", 'e', {"%D/ini/../ned/unknowntype.ned:13:", "`NoSuchType'"}},
        {"NED wrong gate", "-f %D/ini/ned-wronggate.ini", 'e', {"%D/ini/../ned/wronggate.ned:21:", "nosuchgate"}},
        {"NED connection loop", "-f %D/ini/ned-connloop.ini", 'e', {"%D/ini/../ned/connloop.ned:", "loop of connections"}},
        {"NED missing parameter", "-f %D/ini/ned-missingparam.ini", 'e', {"%D/ini/../ned/missingparam.ned:13:", "Simulation cancelled"}},
        {"NED duplicate names", "-f %D/ini/ned-duplicate.ini", 'e', {"%D/ini/../ned/duplicate.ned:20:", "not unique"},
         "%D/ini/../ned/duplicate.ned:20: error: name 'a' not unique"},
        {"NED file missing", "-f %D/ini/ned-missing.ini", 'e', {"cannot read %D/ini/../ned/no-such-file.ned"},
         "error: cannot read %D/ini/../ned/no-such-file.ned"},
        {"NED file a device", "-f %D/ini/ned-devzero.ini", 'e', {"cannot read /dev/zero: not a regular file"},
         "error: cannot read /dev/zero: not a regular file"},
        {"NED sizeof in own size", "-f %D/ini/ned-sizeof-self.ini", 'e',
         {"%D/ini/../ned/limits.ned:10:", "sizeof(a) cannot be used in the vector size of a itself"}},
        {"NED huge module vector", "-f %D/ini/ned-huge-vector.ini", 'e',
         {"%D/ini/../ned/limits.ned:16:", "submodule vector `a' of size 2000000000 needs at least"}},
        {"NED huge gate vector", "-f %D/ini/ned-huge-gates.ini", 'e',
         {"%D/ini/../ned/limits.ned:42:", "gate vector `in' of size 2000000000 needs at least"}},
        {"NED module containing itself", "-f %D/ini/ned-self-containing.ini", 'e',
         {"%D/ini/../ned/limits.ned:48:", "module type `Self' contains itself"}},
        // long operator chains: an error naming the line, never a stack overflow
        {"NED || chain", "-f %G/chain-or.ini", 'e', {"%G/chain-or.ned:7: expression nested too deeply"},
         "error: %G/chain-or.ned:7: expression nested too deeply (more than 1000 levels of operators and function calls)"},
        {"NED * chain in a vector size", "-f %G/chain-vectorsize.ini", 'e',
         {"%G/chain-vectorsize.ned:8: expression nested too deeply"},
         "error: %G/chain-vectorsize.ned:8: expression nested too deeply (more than 1000 levels of operators and function calls)"},
        {"NED && chain in a condition", "-f %G/chain-condition.ini", 'e',
         {"%G/chain-condition.ned:10: expression nested too deeply"},
         "error: %G/chain-condition.ned:10: expression nested too deeply (more than 1000 levels of operators and function calls)"},
        {"NED chain in an unbuilt network", "-f %G/chain-unbuilt.ini", 'e',
         {"%G/chain-unbuilt.ned:7: expression nested too deeply"},
         "error: %G/chain-unbuilt.ned:7: expression nested too deeply (more than 1000 levels of operators and function calls)"},
        // XML files named by an xmldoc parameter
        {"XML malformed", "-f %D/ini/xml-malformed.ini", 'e', {"Parse error", "%D/ini/../xml/malformed.xml:"}},
        {"XML DTD violation", "-f %D/ini/xml-invalid.ini", 'e', {"Validation error", "%D/ini/../xml/invalid.xml:"}},
        {"XML file missing", "-f %D/ini/xml-no-such-file.ini", 'e', {"%D/ini/../xml/no-such-file.xml"}},
        // command lines
        {"-f without a value", "-f", 'o', {"Cannot open ini file `corvex.ini'"}},
        {"-f missing file", "-f no-such.ini", 'o', {"Cannot open ini file `no-such.ini'"}},
        {"unknown -u", "-f %D/good.ini -u NoSuchUI", 'o', {"Could not start user interface 'NoSuchUI'"}},
        {"-l missing library", "-l no-such-lib -f %D/good.ini", 'o', {"Cannot load library 'no-such-lib.so'"}},
        {"-r bad run list", "-f %D/good.ini -r 3..1", 'e', {"Error parsing run list `3..1'"}},
        {"-r without a value", "-f %D/good.ini -r", 'e', {"Option -r needs a run list"}},
    };

#if !defined(__SANITIZE_ADDRESS__)
    // needs the memory limit below, and an allocator that tells how much the first module took
    cases.push_back({"NED large module vector", "-f %D/ini/ned-large-vector.ini", 'e',
                     {"%D/ini/../ned/limits.ned:30:", "submodule vector `v' of size 6000000 needs at least"}});
#endif
    const std::string generated = generateInputs();
    auto expand = [&](const char *text) { return replaceAll(replaceAll(text, "%D", fixtures), "%G", generated); };

    // every run bounded in time, and outside the sanitizer build (whose shadow
    // memory needs a large address space) in memory too
#if defined(__SANITIZE_ADDRESS__)
    const std::string limits = "timeout 60";
#else
    const std::string limits = "ulimit -v 4000000; timeout 60";
#endif

    int k = 0;
    for (const Case &c : cases) {
        std::string dir = scratchDir("malformed-" + std::to_string(k++));
        writeFileText(dir + "/corvex.vec", vec);
        writeFileText(dir + "/corvex.sca", sca);
        std::string args = expand(c.arguments);
        if (args.find("-u ") == std::string::npos)
            args = "-u Vudodu " + args;
        ProgramRun r = runCorvex(dir, args, limits);

        EXPECT_GT(r.exitcode, 0) << c.name << " (-1: ended by a signal)";
        std::vector<std::string> lines = errorLines(r.out + r.err);
        size_t expected = c.nedline ? 2 : 1;
        EXPECT_EQ(expected, lines.size()) << c.name << ":\n" << r.out << r.err;
        if (lines.size() != expected)
            continue;
        if (c.nedline) {
            EXPECT_EQ(expand(c.nedline), lines[0]) << c.name;
            EXPECT_EQ(0u, r.err.find(lines[0] + "\n")) << c.name << ": the NED library's line first, on standard error";
        }
        const std::string &line = lines.back();
        EXPECT_NE(std::string::npos, (c.stream == 'o' ? r.out : r.err).find(line)) << c.name << ": on the wrong stream";
        for (const char *part : c.parts)
            EXPECT_NE(std::string::npos, line.find(expand(part))) << c.name << ": " << line;
        EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << c.name << ":\n" << r.err;
        EXPECT_TRUE(readFileText(dir + "/corvex.vec") == vec) << c.name << ": corvex.vec changed";
        EXPECT_TRUE(readFileText(dir + "/corvex.sca") == sca) << c.name << ": corvex.sca changed";
    }
}

TEST(MalformedInput, UnknownOptionLettersAreIgnored)
{
    std::string dir = scratchDir("malformed-options");
    ProgramRun r = runCorvex(dir, "-u Vudodu -q -Z value -f '" + fixtures + "/good.ini'");
    EXPECT_EQ(0, r.exitcode) << r.out << r.err;
    EXPECT_TRUE(errorLines(r.out + r.err).empty()) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Simulation time limit reached"));
}
