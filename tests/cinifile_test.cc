// The ini file reader: syntax, includes, first-match lookup, typed getters,
// file names relative to the ini file, and read errors with file and line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "envir/cinifile.h"
#include "envir/fsutils.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "tests/testutil.h"

namespace {

// Passing a null buffer makes getcwd allocate one, so the result must be freed here. If getcwd
// fails, the function returns an empty string, and free on the null pointer does nothing.
std::string currentDir()
{
    char *cwd = getcwd(nullptr, 0);
    std::string result = cwd ? cwd : "";
    free(cwd);
    return result;
}

// Writes text into a fresh scratch directory and reads it; returns the file's path.
std::string writeIni(cIniFile &ini, const std::string &scratch, const std::string &text)
{
    std::string path = scratchDir(scratch) + "/test.ini";
    writeFileText(path, text);
    ini.readFile(path.c_str());
    return path;
}

// Runs f and returns what it printed through ev (which goes to stdout without an application).
template <typename F>
std::string printedBy(F f)
{
    // gtest allows one stdout capture at a time, so calls to printedBy must not be nested.
    testing::internal::CaptureStdout();
    f();
    // Flush before the capture ends; otherwise text of an unfinished line could be missing from
    // the result.
    ev.flushlastline();
    return testing::internal::GetCapturedStdout();
}

// gtest builds a new fixture object for each TEST_F, so the not-found flag and the accessed marks
// left by one test cannot influence another.
class IniFixture : public testing::Test
{
  protected:
    // held by pointer: the configuration's destructor may throw, a fixture's may not
    std::unique_ptr<cIniFile> owner{new cIniFile};
    // Must stay declared after owner: members are initialised in declaration order, and this
    // reference dereferences the pointer.
    cIniFile &ini = *owner;
    std::string dir = testDataPath("ini");

    void SetUp() override { ini.readFile((dir + "/main.ini").c_str()); }
};

}  // namespace

TEST_F(IniFixture, SyntaxAndSections)
{
    // Sections are numbered by first appearance. IncSection comes from a file included ahead of
    // [Run 1], so it takes index 1, and the second [General] block adds no new number.
    ASSERT_EQ(3, ini.getNumSections());
    EXPECT_STREQ("General", ini.getSectionName(0));
    EXPECT_STREQ("IncSection", ini.getSectionName(1));
    EXPECT_STREQ("Run 1", ini.getSectionName(2));
    // The index just past the last section and a negative index both give null instead of failing.
    EXPECT_EQ(nullptr, ini.getSectionName(3));
    EXPECT_EQ(nullptr, ini.getSectionName(-1));
    EXPECT_EQ(dir + "/main.ini", ini.fileName());

    EXPECT_STREQ("net", ini.getAsString("General", "network"));
    // An entry that is present with an empty value counts as found, so the default is not used.
    EXPECT_STREQ("", ini.getAsString("General", "empty", "dflt"));
    EXPECT_STREQ("a;b # c", ini.getAsString("General", "quoted"));
    // getAsCustom returns the raw text with its quotes, where getAsString strips them. Inside
    // quotes, ';' and '#' do not start a comment.
    EXPECT_STREQ("\"a;b # c\"", ini.getAsCustom("General", "quoted"));
    EXPECT_STREQ("net", ini.getAsCustom("General", "network"));
    EXPECT_STREQ("value", ini.getAsString("General", "hash"));
    EXPECT_STREQ("one   two three", ini.getAsString("General", "long"));
    EXPECT_TRUE(ini.getAsBool("General", "indented"));
    // both [General] blocks form one section
    EXPECT_STREQ("twice", ini.getAsString("General", "again"));
    // The substr drops the directory and the slash after it, leaving the name and line number.
    EXPECT_EQ("main.ini:11", ini.getLocation("General", "long").substr(dir.size() + 1));

    // included entries join the includer's current section; a section opened
    // in the included file does not leak back
    EXPECT_STREQ("from-include", ini.getAsString("General", "inc-key"));
    EXPECT_STREQ("nested", ini.getAsString("General", "inc2-key"));
    EXPECT_STREQ("v", ini.getAsString("IncSection", "k"));
    EXPECT_STREQ("1", ini.getAsString("General", "after-include"));
    EXPECT_FALSE(ini.exists("IncSection", "after-include"));
    EXPECT_EQ(dir + "/sub/inc.ini:1", ini.getLocation("General", "inc-key"));
    EXPECT_EQ(dir + "/sub/inc2.ini:1", ini.getLocation("General", "inc2-key"));
    // A null section searches across sections. The next check gets the same entry by naming two
    // sections, where the first has no k and the second does.
    EXPECT_EQ(dir + "/sub/inc.ini:5", ini.getLocation(nullptr, "k"));
    EXPECT_EQ(dir + "/sub/inc.ini:5", ini.getLocation("General", "IncSection", "k"));
    EXPECT_EQ("", ini.getLocation("General", "nosuchkey"));
}

// Entry keys are patterns tried in file order, and the first match wins however specific a later
// one is. Each case checks the value, the not-found flag and exists() together, so the three ways
// of asking cannot drift apart.
TEST_F(IniFixture, FirstMatchLookup)
{
    struct Case {
        const char *section, *key, *expected;  // expected null: not found
    };
    std::vector<Case> cases = {
        {"Run 1", "net.x", "1"},  // the earlier wildcard hides the exact key
        {"Run 1", "other.x", "1"},
        {"Run 1", "*.x", "1"},  // the key text itself
        {"Run 1", "a.b.x", nullptr},
        {"Run 1", "net.a.b.y", "3"},
        {"Run 1", "net.n.z", "4"},
        {"Run 1", "exact.q", "6"},  // an exact key before the wildcard wins
        {"Run 1", "other.q", "7"},
        {"Run 1", "network", nullptr},  // other sections do not count
        {"General", "net.x", nullptr},
        {"NoSuchSection", "network", nullptr},
        {nullptr, "network", "net"},  // null section: all sections
        {nullptr, "net.x", "1"},
        {"general", "network", nullptr},  // section names are case-sensitive
        {"General", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // The null default separates a missing entry from an empty one, which would come back as
        // "".
        const char *value = ini.getAsString(c.section, c.key, nullptr);
        // Read the flag once into a variable: reading it resets it, so a second call in the checks
        // below would report false even for a missing key.
        bool nf = ini.notFound();
        if (c.expected) {
            EXPECT_STREQ(c.expected, value) << (c.section ? c.section : "(null)") << "/" << (c.key ? c.key : "(null)");
            EXPECT_FALSE(nf);
        }
        else {
            EXPECT_EQ(nullptr, value) << (c.section ? c.section : "(null)") << "/" << (c.key ? c.key : "(null)");
            EXPECT_TRUE(nf);
        }
        EXPECT_FALSE(ini.notFound());  // reading clears the flag
        EXPECT_EQ(c.expected != nullptr, ini.exists(c.section, c.key));
    }
    // The first section does not exist at all, which is no error; the search simply goes on to the
    // second.
    EXPECT_TRUE(ini.exists2("NoSuchSection", "Run 1", "any.z"));
    EXPECT_FALSE(ini.exists2("General", "Run 1", "nothing"));
}

TEST_F(IniFixture, FileNamesRelativeToIniFile)
{
    EXPECT_EQ(dir + "/out/a.vec", ini.getAsFilename("General", "fname"));
    // An absolute name is returned as written, without the ini file's directory in front.
    EXPECT_EQ("/abs/dir/b.vec", ini.getAsFilename("General", "absname"));
    // This entry is written in sub/inc.ini, so its name is resolved against sub/ and not against
    // the directory of main.ini.
    EXPECT_EQ(dir + "/sub/rel.vec", ini.getAsFilename("General", "incfile"));
    // An empty value stays empty; it is not turned into the bare directory name.
    EXPECT_EQ("", ini.getAsFilename("General", "empty", "dflt"));
    // A default is handed back unchanged, with no directory added, because it does not come from a
    // file.
    EXPECT_EQ("dflt", ini.getAsFilename("General", "missing", "dflt"));
    EXPECT_EQ("", ini.getAsFilename("General", "missing", nullptr));
    // Each name in the list is resolved separately. The @ and @@ markers stay in front of the
    // directory, and the two blanks between the last two names in the file become one.
    EXPECT_EQ(dir + "/a.ned @" + dir + "/list.lst @@" + dir + "/cwd.lst", ini.getAsFilenames("General", "files"));
    EXPECT_EQ("", ini.getAsFilenames("General", "empty", "x"));
    EXPECT_EQ("", ini.getAsFilenames("General", "missing", nullptr));
    EXPECT_EQ(dir + "/out/a.vec", ini.getAsFilename2("Run 1", "General", "fname"));

    // The base directory ends in a slash, so a file name can be appended to it directly.
    EXPECT_STREQ((dir + "/sub/").c_str(), ini.getBaseDirectoryFor("General", "incfile"));
    EXPECT_STREQ((dir + "/").c_str(), ini.getBaseDirectoryFor("Run 1", "General", "fname"));
    EXPECT_EQ(nullptr, ini.getBaseDirectoryFor("Run 1", "General", "missing"));
}

// Reads through a relative path from another working directory, then looks things up after that
// directory has been left again. Includes and file names must still resolve as if the full path
// had been given.
TEST(cIniFile, IncludesFollowTheIncludingFileNotTheWorkingDirectory)
{
    std::string before = currentDir();
    cIniFile ini;
    {
        // The guard changes the working directory for this block and puts the old one back when it
        // goes out of scope, which the check after the block relies on.
        DirectoryGuard guard(testDataPath("").c_str());
        ini.readFile("ini/main.ini");
    }
    EXPECT_EQ(before, currentDir());
    EXPECT_STREQ("nested", ini.getAsString("General", "inc2-key"));
    // The lookup runs in the restored directory yet yields the full data path, so the base
    // directory has to be settled while the file is being read.
    EXPECT_EQ(testDataPath("ini/sub/rel.vec"), ini.getAsFilename("General", "incfile"));
    // fileName() gives the name as it was passed to readFile, not a resolved path.
    EXPECT_EQ("ini/main.ini", std::string(ini.fileName()));
}

TEST(cIniFile, FilenamesQuotedWhenDirectoryHasBlank)
{
    std::string dir = scratchDir("blank") + "/my dir";
    std::filesystem::create_directories(dir);
    writeFileText(dir + "/b.ini", "[General]\nlibs = one @two\nf = x.ned\n");
    cIniFile ini;
    ini.readFile((dir + "/b.ini").c_str());
    // With a blank in the directory, each list item is quoted so the list can still be split at
    // blanks. The @ marker goes inside the quotes.
    EXPECT_EQ("\"" + dir + "/one\" \"@" + dir + "/two\"", ini.getAsFilenames("General", "libs"));
    // A single file name is not quoted even when its directory contains a blank, since there is
    // nothing to split.
    EXPECT_EQ(dir + "/x.ned", ini.getAsFilename("General", "f"));
}

// The iterator walks entries in reading order, not grouped by section: [General] entries appear
// before and after IncSection's, and again after those of [Run 1]. It shows each key as the
// pattern written in the file, whatever key was looked up.
TEST_F(IniFixture, Iterator)
{
    ini.getAsString("Run 1", "net.x");  // marks *.x accessed
    std::vector<std::string> seen;
    cIniFileIterator it(&ini);
    for (; !it.end(); it++)
        seen.push_back(std::string(it.section()) + "/" + it.entry() + "=" + it.value());
    // ASSERT rather than EXPECT, because the fixed indices below would run past the end of a
    // shorter vector.
    ASSERT_EQ(22u, seen.size());
    EXPECT_EQ("General/network=net", seen[0]);
    EXPECT_EQ("General/inc-key=from-include", seen[6]);
    EXPECT_EQ("IncSection/k=v", seen[9]);
    EXPECT_EQ("General/after-include=1", seen[10]);
    EXPECT_EQ("Run 1/*.x=1", seen[11]);
    EXPECT_EQ("General/files=a.ned @list.lst  @@cwd.lst", seen[21]);

    it++;  // stays at the end
    EXPECT_TRUE(it.end());
    EXPECT_STREQ("", it.entry());

    // After reset the position is entry 0, so six steps reach seen[6], inc-key, and five more
    // reach seen[11], *.x.
    it.reset();
    for (int i = 0; i < 6; i++)
        it++;
    // File, base directory and line number belong to the entry's own file, here the included one,
    // not to main.ini.
    EXPECT_EQ(dir + "/sub/inc.ini", it.fileName());
    EXPECT_EQ(dir + "/sub/", it.baseDir());
    EXPECT_EQ(1, it.lineNumber());
    for (int i = 0; i < 5; i++)
        it++;
    EXPECT_STREQ("*.x", it.entry());
    EXPECT_TRUE(it.accessed());
    EXPECT_EQ(17, it.lineNumber());
    it++;
    // The lookup of net.x stopped at the earlier *.x, so the exact entry behind it was not marked.
    EXPECT_FALSE(it.accessed());  // net.x was hidden
}

TEST(cIniFile, TypedGetters)
{
    cIniFile ini;
    writeIni(ini, "typed",
             "[G]\n"
             "b1=yes\nb2=Yes\nb3=off\nb4=\nb5=true ; c\nb6=\"true\"\nb7=0 trailing\nb8=yesyesyesyesyesyes\n"
             "i1=0x1F\ni2=-42\ni3=abc\ni4=12abc\ni5=99999999999999999999999\ni6=0x\n"
             "d1=2.5\nd2=1e3\nd3=x\n"
             "t1=1.5ms\nt2=\nt3=2m 3s\nt4=\"10s\"\n"
             "s1=\n");

    // The bool checks share one capture so that the messages can be compared in order. Where a
    // valid value is expected, the default is its opposite, so a getter that just returned the
    // default would fail.
    std::string out = printedBy([&] {
        EXPECT_TRUE(ini.getAsBool("G", "b1", false));
        EXPECT_TRUE(ini.getAsBool("G", "b2", true));  // case matters: invalid, default
        EXPECT_FALSE(ini.getAsBool("G", "b2", false));
        EXPECT_FALSE(ini.getAsBool("G", "b3", true));
        EXPECT_TRUE(ini.getAsBool("G", "b4", true));  // empty: default, no message
        EXPECT_TRUE(ini.getAsBool("G", "b5", false));
        EXPECT_FALSE(ini.getAsBool("G", "b6", false));  // quotes are part of the text
        // Text after the first word is ignored, so "0 trailing" reads as 0.
        EXPECT_FALSE(ini.getAsBool("G", "b7", true));
        // The whole word has to match: a long word that merely begins with "yes" is invalid and
        // falls back to the default.
        EXPECT_TRUE(ini.getAsBool("G", "b8", true));
        EXPECT_TRUE(ini.getAsBool("G", "missing", true));
    });
    // The two b2 calls each print a message, so invalid values are reported per call. The empty b4
    // and the missing entry print nothing.
    EXPECT_EQ("Entry [G]/b2=: `Yes' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n"
              "Entry [G]/b2=: `Yes' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n"
              "Entry [G]/b6=: `\"true\"' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n"
              "Entry [G]/b8=: `yesyesyesyesyesyes' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n",
              out);

    // The 0x prefix selects base 16: 1*16 + 15 = 31.
    EXPECT_EQ(31, ini.getAsInt("G", "i1"));
    EXPECT_EQ(-42, ini.getAsInt("G", "i2"));
    EXPECT_EQ(7, ini.getAsInt("G", "i3", 7));
    // Conversion stops at the first character that is not a digit and keeps what came before,
    // giving 12. With no leading number at all, as in i3, the default is used.
    EXPECT_EQ(12, ini.getAsInt("G", "i4"));
    // A number too large for long is clamped to LONG_MAX and does not fall back to the default.
    EXPECT_EQ(LONG_MAX, ini.getAsInt("G", "i5"));
    // A bare 0x has no digits after the prefix, so it counts as no number and gives the default
    // instead of 0.
    EXPECT_EQ(7, ini.getAsInt("G", "i6", 7));
    EXPECT_EQ(5, ini.getAsInt("G", "missing", 5));

    EXPECT_DOUBLE_EQ(2.5, ini.getAsDouble("G", "d1"));
    EXPECT_DOUBLE_EQ(1000, ini.getAsDouble("G", "d2"));
    EXPECT_DOUBLE_EQ(0.5, ini.getAsDouble("G", "d3", 0.5));
    EXPECT_DOUBLE_EQ(0.25, ini.getAsDouble("G", "missing", 0.25));

    EXPECT_DOUBLE_EQ(0.0015, ini.getAsTime("G", "t1"));
    EXPECT_DOUBLE_EQ(-1, ini.getAsTime("G", "t2", 5));  // an empty text is converted too
    // Units add up: 2*60 + 3 = 123 seconds.
    EXPECT_DOUBLE_EQ(123, ini.getAsTime("G", "t3"));
    EXPECT_DOUBLE_EQ(-1, ini.getAsTime("G", "t4"));  // the raw text keeps its quotes
    EXPECT_DOUBLE_EQ(5, ini.getAsTime("G", "missing", 5));

    EXPECT_STREQ("", ini.getAsString("G", "s1", "dflt"));
    EXPECT_STREQ("dflt", ini.getAsString("G", "missing", "dflt"));
    // A null default comes back as null, which lets a caller tell a missing entry from an empty
    // one.
    EXPECT_EQ(nullptr, ini.getAsString("G", "missing", nullptr));
    EXPECT_EQ(nullptr, ini.getAsCustom("G", "missing"));
    EXPECT_STREQ("", ini.getAsCustom("G", "s1", "dflt"));
}

TEST(cIniFile, WarningsAndTwoSectionGetters)
{
    cIniFile ini;
    writeIni(ini, "twosection", "[Run 1]\na=1\n[General]\na=2\nb=3\nflag=on\n");

    EXPECT_EQ(1, ini.getAsInt2("Run 1", "General", "a", 0));
    EXPECT_FALSE(ini.notFound());
    // The miss in [Run 1] must not leave the not-found flag set once [General] supplies the value.
    EXPECT_EQ(3, ini.getAsInt2("Run 1", "General", "b", 0));
    EXPECT_FALSE(ini.notFound());
    EXPECT_TRUE(ini.getAsBool2("Run 2", "General", "flag", false));
    EXPECT_STREQ("3", ini.getAsString2("Run 1", "General", "b", nullptr));
    EXPECT_STREQ("2", ini.getAsCustom2("Nope", "General", "a", nullptr));
    EXPECT_DOUBLE_EQ(2, ini.getAsDouble2("Nope", "General", "a", 0));
    // A time without a unit is taken as seconds.
    EXPECT_DOUBLE_EQ(1, ini.getAsTime2("Run 1", "General", "a", 0));
    EXPECT_EQ(9, ini.getAsInt2("Run 1", "General", "c", 9));
    // The flag is set here because neither section has the key.
    EXPECT_TRUE(ini.notFound());

    // quiet by default
    EXPECT_EQ("", printedBy([&] {
        ini.getAsInt("General", "c", 9);
        ini.getAsInt2("Run 1", "General", "c", 9);
    }));

    // Warnings affect what is printed, not what is returned. From here on, each getter that falls
    // back to its default reports it.
    ini.setWarnings(true);
    std::string out = printedBy([&] {
        ini.getAsBool("General", "c", true);
        ini.getAsInt("General", "c", 9);
        ini.getAsDouble("General", "c", 0.5);
        ini.getAsTime("General", "c", 2);
        ini.getAsString("General", "c", "s");
        // A null default is shown as "" in the message, here and for getAsFilename2 below.
        ini.getAsCustom("General", "c", nullptr);
        ini.getAsFilename("General", "c", "f");
        ini.getAsFilenames("General", "c", "fs");
        ini.getAsBool2("Run 1", "General", "c", false);
        ini.getAsInt2("Run 1", "General", "c", 9);
        ini.getAsDouble2("Run 1", "General", "c", 0.5);
        ini.getAsTime2("Run 1", "General", "c", 2);
        ini.getAsString2("Run 1", "General", "c", "s");
        ini.getAsCustom2("Run 1", "General", "c", "cu");
        ini.getAsFilename2("Run 1", "General", "c", nullptr);
        ini.getAsFilenames2("Run 1", "General", "c", "fs");
        ini.getAsInt2("Run 1", "General", "b", 0);  // found: silent
    });
    // One-section getters name the full entry, two-section getters name both sections searched.
    // Text defaults are quoted; numbers and bools are not.
    EXPECT_EQ("Entry [General]/c= not in ini file, true used as default\n"
              "Entry [General]/c= not in ini file, 9 used as default\n"
              "Entry [General]/c= not in ini file, 0.5 used as default\n"
              "Entry [General]/c= not in ini file, 2 used as default\n"
              "Entry [General]/c= not in ini file, \"s\" used as default\n"
              "Entry [General]/c= not in ini file, \"\" used as default\n"
              "Entry [General]/c= not in ini file, \"f\" used as default\n"
              "Entry [General]/c= not in ini file, \"fs\" used as default\n"
              "Ini file entry c= not in [Run 1] or [General], false used as default\n"
              "Ini file entry c= not in [Run 1] or [General], 9 used as default\n"
              "Ini file entry c= not in [Run 1] or [General], 0.5 used as default\n"
              "Ini file entry c= not in [Run 1] or [General], 2 used as default\n"
              "Ini file entry c= not in [Run 1] or [General], \"s\" used as default\n"
              "Ini file entry c= not in [Run 1] or [General], \"cu\" used as default\n"
              "Ini file entry c= not in [Run 1] or [General], \"\" used as default\n"
              "Ini file entry c= not in [Run 1] or [General], \"fs\" used as default\n",
              out);
}

// getEntriesWithPrefix returns a flat list alternating between the rest of the key after the
// prefix and its value. Each rest appears once, with the value from its first match.
TEST(cIniFile, EntriesWithPrefix)
{
    cIniFile ini;
    writeIni(ini, "prefix",
             "[General]\n"
             "net.node.rng-0 = 5\n"
             "*.rng-1 = 6\n"  // "*" does not reach across net.node
             "net.*.rng-1 = \"61\"\n"
             "net.node.rng-0 = 9\n"  // rest 0 again: the first one wins
             "**.rng-2 = 7\n"
             "other.rng-3 = 8\n"
             "net.node.vec = 1\n"
             "[Run 1]\n"
             "net.node.rng-1 = 10\n"
             "net.node.rng-4 = 11\n");
    using V = std::vector<std::string>;
    // Converts to std::string so that gtest can compare and print whole vectors.
    auto flat = [](const std::vector<cvx_string> &v) {
        V result;
        for (const cvx_string &s : v)
            result.push_back(s.c_str());
        return result;
    };
    // net.node.rng-0 gives 0 and 5, net.*.rng-1 gives 1 and 61 without its quotes, and **.rng-2
    // gives 2 and 7. The other.rng-3 and vec entries do not fit the object name and prefix.
    EXPECT_EQ((V{"0", "5", "1", "61", "2", "7"}), flat(ini.getEntriesWithPrefix("General", "net.node", ".rng-")));
    // The first section's matches come first and hide the same rest in the second: rest 1 is 10
    // from [Run 1], and the 61 from [General] is dropped.
    EXPECT_EQ((V{"1", "10", "4", "11", "0", "5", "2", "7"}), flat(ini.getEntriesWithPrefix("Run 1", "General", "net.node", ".rng-")));
    // With a null section, plain file order decides, so rest 1 is 61 from [General] and the 10 in
    // [Run 1] loses.
    EXPECT_EQ((V{"0", "5", "1", "61", "2", "7", "4", "11"}), flat(ini.getEntriesWithPrefix(nullptr, "net.node", ".rng-")));
    EXPECT_EQ(V{}, flat(ini.getEntriesWithPrefix("Nope", "net.node", ".rng-")));
    // With just "." as prefix, the rest is the whole last part of the key, so vec now shows up as
    // well.
    EXPECT_EQ((V{"rng-0", "5", "rng-1", "61", "rng-2", "7", "vec", "1"}), flat(ini.getEntriesWithPrefix("General", "net.node", ".")));

    // a file read later adds to what earlier lookups found
    std::string more = scratchDir("prefix2") + "/more.ini";
    writeFileText(more, "[General]\nnet.node.rng-5 = 12\n");
    ini.readFile(more.c_str());
    // This repeats the first query; the new rest 5 is appended after those from the earlier file.
    EXPECT_EQ((V{"0", "5", "1", "61", "2", "7", "5", "12"}), flat(ini.getEntriesWithPrefix("General", "net.node", ".rng-")));
}

// A marker inside a comment line, even an indented one, switches the matching rules and announces
// it while reading, which is why the file is read inside the capture.
TEST(cIniFile, OldWildcardsMode)
{
    cIniFile ini;
    std::string path;
    std::string out = printedBy([&] {
        path = writeIni(ini, "oldwild", "[General]\na.*.x = 0\n  #% old-wildcards\n*.x = 1\n");
    });
    EXPECT_EQ("\n*** Turned on old-wildcards mode for `" + path + "'.\n\n", out);
    EXPECT_STREQ("1", ini.getAsString("General", "net.node.x"));  // "*" crosses dots now
    // File order still decides in this mode: a.*.x stands before *.x, and both match.
    EXPECT_STREQ("0", ini.getAsString("General", "a.b.x"));
    EXPECT_FALSE(ini.exists("General", "a.b.c.y"));
}

TEST(cIniFile, LineFormats)
{
    cIniFile ini;
    std::string ok = "[General]\r\n"
                     "crlf = 1\r\r\n"
                     "[ spaced name ]\n"
                     "k\t=\t\"\" ; empty quoted\n"
                     "key with blanks = v\n"
                     "eq = a=b\n"
                     "cont = x\\\n"
                     "\\\n"
                     "y\n"
                     "exact = " + std::string(1024 - 8, 'x') + "\n"
                     "last = no newline\\";
    writeIni(ini, "formats", ok);
    EXPECT_STREQ("1", ini.getAsString("General", "crlf"));
    // Blanks inside the brackets belong to the section name, so the lookup has to include them.
    // The quoted empty value counts as found.
    EXPECT_STREQ("", ini.getAsString(" spaced name ", "k", "dflt"));
    EXPECT_STREQ("\"\"", ini.getAsCustom(" spaced name ", "k"));
    EXPECT_STREQ("v", ini.getAsString(" spaced name ", "key with blanks"));
    // The line is split at its first '=', so later ones belong to the value.
    EXPECT_STREQ("a=b", ini.getAsString(" spaced name ", "eq"));
    // A backslash at the end of a line joins the next one directly; the middle line holds nothing
    // but a backslash and adds no text.
    EXPECT_STREQ("xy", ini.getAsString(" spaced name ", "cont"));
    // "exact = " is 8 characters, so the line is exactly 1024 long, and that length is still
    // accepted.
    EXPECT_EQ(1024u - 8, strlen(ini.getAsString(" spaced name ", "exact")));
    // A trailing backslash with no further line to join is dropped without an error.
    EXPECT_STREQ("no newline", ini.getAsString(" spaced name ", "last"));

    cIniFile empty;
    writeIni(empty, "comments", "# only\n; comments\n\n   \n\t# and blanks\n");
    // Blank and comment lines need no section header, so this file reads without error and leaves
    // the configuration empty.
    EXPECT_EQ(0, empty.getNumSections());
    EXPECT_TRUE(cIniFileIterator(&empty).end());
}

// Each malformed text must fail during readFile with the exact file, line and reason.
TEST(cIniFile, ReadErrors)
{
    struct Case {
        std::string text;
        int line;
        const char *reason;
    };
    std::string longline = "a=" + std::string(1100, 'x') + "\n";
    // The length limit applies to the joined line: two pieces of 600 characters each fit, but
    // together with "a=" they make 1202. The 1023 case is 1025 long, one over the limit. Keys are
    // checked as patterns while reading, so a bad one is reported here and not at lookup.
    std::vector<Case> cases = {
        {"x=1\n", 1, "no section header (e.g. [General]) seen yet"},
        {"# c\ninclude\n", 2, "no section header (e.g. [General]) seen yet"},
        {"[General]\n\nfoo\n", 3, "line must have the form key=value"},
        {"[General]\n = 5\n", 2, "line must have the form key=value"},
        {"[General\n", 1, "missing ']'"},
        {"[]\n", 1, "section name should not be empty"},
        {"[General]\na=\"abc\n", 2, "no closing quote"},
        {"[General]\na=\"\n", 2, "no closing quote"},
        {"[General]\nkey \\\n  more \\\n  stuff\n", 4, "line must have the form key=value"},
        {"[General]\n" + longline, 2, "line too long, sorry"},
        {"[General]\na=" + std::string(1023, 'x') + "\n", 2, "line too long, sorry"},
        {"[General]\na=" + std::string(600, 'x') + "\\\n" + std::string(600, 'y') + "\n", 3, "line too long, sorry"},
        {"[General]\n{x=1\n", 2, "unmatched '}' in expression"},
    };
    for (const Case &c : cases) {
        cIniFile ini;
        std::string path = scratchDir("errors") + "/bad.ini";
        writeFileText(path, c.text);
        try {
            ini.readFile(path.c_str());
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error for: " << c.text;
        }
        catch (cRuntimeError &e) {
            EXPECT_EQ("Error reading `" + path + "' line " + std::to_string(c.line) + ": " + c.reason, e.message());
        }
    }
}

TEST(cIniFile, OpenAndIncludeErrors)
{
    std::string dir = scratchDir("includes");
    std::string before = currentDir();
    writeFileText(dir + "/self.ini", "[General]\na=1\ninclude self.ini\n");
    writeFileText(dir + "/missing.ini", "[General]\nb=1\ninclude nope.ini\nc=2\n");
    writeFileText(dir + "/ring1.ini", "include ring2.ini\n");
    // The leading ./ spells the first file differently, so recursion has to be recognised by more
    // than comparing the names as written.
    writeFileText(dir + "/ring2.ini", "include ./ring1.ini\n");
    writeFileText(dir + "/badinc.ini", "[General]\ninclude bad2.ini\n");
    writeFileText(dir + "/bad2.ini", "ok = 1\n\nnot an entry\n");

    struct Case {
        std::string file, message;
    };
    std::vector<Case> cases = {
        {dir + "/nothere.ini", "Cannot open ini file `" + dir + "/nothere.ini'"},
        {dir, "Cannot open ini file `" + dir + "'"},  // a directory
        {dir + "/self.ini", "Error reading `" + dir + "/self.ini' line 3: recursive include of `self.ini'"},
        {dir + "/ring1.ini", "Error reading `ring2.ini' line 1: recursive include of `./ring1.ini'"},
        // a missing include is named as written, with the line that names it
        {dir + "/missing.ini", "Cannot open ini file `nope.ini' (included from " + dir + "/missing.ini line 3)"},
        // errors in an included file name it as the include line wrote it
        {dir + "/badinc.ini", "Error reading `bad2.ini' line 3: line must have the form key=value"},
    };
    for (const Case &c : cases) {
        cIniFile ini;
        try {
            ini.readFile(c.file.c_str());
            ADD_FAILURE() << "no error for " << c.file;
        }
        catch (cRuntimeError &e) {
            EXPECT_EQ(c.message, e.message());
        }
        // Checked after the try block so that it also covers failures deep inside an include: the
        // working directory must be the same as before the read.
        EXPECT_EQ(before, currentDir()) << c.file;
    }

    // entries read before the error stay
    cIniFile ini;
    // b stands before the failing include and is kept; c comes after it and was not reached.
    EXPECT_THROW(ini.readFile((dir + "/missing.ini").c_str()), cRuntimeError);
    EXPECT_STREQ("1", ini.getAsString("General", "b"));
    EXPECT_FALSE(ini.exists("General", "c"));
    cIniFile ini2;
    EXPECT_THROW(ini2.readFile((dir + "/badinc.ini").c_str()), cRuntimeError);
    // ok is written in bad2.ini without a header of its own, so it joined the includer's [General]
    // before the bad line stopped the read.
    EXPECT_STREQ("1", ini2.getAsString("General", "ok"));

    // null file name
    cIniFile ini3;
    EXPECT_THROW(ini3.readFile(nullptr), cRuntimeError);
}

TEST(cIniFile, SeveralFilesAndClearing)
{
    std::string dir = scratchDir("several");
    writeFileText(dir + "/one.ini", "[General]\na=1\n[Run 1]\nx=1\n");
    writeFileText(dir + "/two.ini", "[Run 2]\ny=2\n[General]\na=2\nb=2\n");
    cIniFile ini;
    ini.readFile((dir + "/one.ini").c_str());
    // Keeps the returned pointer across the next read to check that adding entries does not
    // invalidate it.
    const char *a = ini.getAsString("General", "a");
    ini.readFile((dir + "/two.ini").c_str());
    EXPECT_STREQ("1", a);  // earlier results stay valid
    EXPECT_EQ(dir + "/two.ini", ini.fileName());
    // The argument is text handed out by the same object, so readFile must not lose it while
    // recording the file name.
    ini.readFile(ini.fileName());  // our own name as the argument
    // Reading two.ini twice adds no sections: same-named ones merge, leaving General, Run 1 and
    // Run 2.
    EXPECT_EQ(3, ini.getNumSections());
    EXPECT_STREQ("Run 2", ini.getSectionName(2));
    // Entries of the first file come first in the search, so its value for a wins over both
    // readings of two.ini.
    EXPECT_STREQ("1", ini.getAsString("General", "a"));
    EXPECT_STREQ("2", ini.getAsString("General", "b"));
    EXPECT_EQ(dir + "/two.ini:5", ini.getLocation("General", "b"));

    ini.clearContents();
    EXPECT_EQ(0, ini.getNumSections());
    EXPECT_STREQ("", ini.fileName());
    EXPECT_FALSE(ini.exists(nullptr, "a"));
    ini.readFile((dir + "/two.ini").c_str());
    // With one.ini's entries cleared, nothing hides the value from two.ini any more.
    EXPECT_STREQ("2", ini.getAsString("General", "a"));
}

// There are no value checks: the test passes if reading and lookups finish on random input. The
// fixed seed produces the same texts on every run, so a failure can be repeated.
TEST(cIniFile, GarbageNeverCrashes)
{
    std::mt19937 rng(12345);
    std::string path = scratchDir("garbage") + "/g.ini";
    // The array holds a NUL byte in the middle. The sizeof(alphabet) - 1 below leaves out just the
    // terminating one, so the inner NUL can still be picked.
    const char alphabet[] = "[]=\"\\;#*?{}^-.\t \n\r\0azAZ09include";
    for (int round = 0; round < 300; round++) {
        std::string text;
        size_t len = rng() % 2000;
        for (size_t i = 0; i < len; i++)
            text += round % 2 ? (char)(rng() % 256) : alphabet[rng() % (sizeof(alphabet) - 1)];
        // Without a header, reading stops at the first entry, so every third text gets one to let
        // the parser get further.
        if (round % 3 == 0)
            text = "[S]\n" + text;
        writeFileText(path, text);
        cIniFile ini;
        // A cRuntimeError is an acceptable outcome; any other exception escapes and fails the
        // test. The lookups below run after a failed read too, on whatever entries were kept.
        try {
            ini.readFile(path.c_str());
        }
        catch (cRuntimeError &) {
        }
        // The keys cover a plain name, one with brackets and dots, an empty one, and one that is
        // itself wildcard text.
        for (const char *key : {"a", "net.node[3].x", "", "**"}) {
            ini.getAsString("S", key);
            ini.getAsBool(nullptr, key);
            ini.getAsFilenames("S", key);
            ini.getEntriesWithPrefix(nullptr, "net", ".rng-");
        }
    }
}
