// Fingerprints: the checksum as its definition gives it, kept right when
// module paths change, and checked at the end of a run by Vudodu.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "envir/eventfingerprint.h"
#include "tests/apptestutil.h"
#include "tests/kerneltesthelpers.h"

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// The definition, step by step, with nothing kept between events.
struct Reference {
    uint64_t h = 0xcbf29ce484222325ULL;
    void add(double t, const cModule *mod)
    {
        uint64_t bits;
        memcpy(&bits, &t, 8);
        h = EventFingerprint::step(h, bits);
        h = EventFingerprint::step(h, EventFingerprint::pathHash(mod->fullPath().c_str()));
    }
};

}  // namespace

TEST(EventFingerprint, TextAndHashes)
{
    EXPECT_EQ(EventFingerprint::pathHash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(EventFingerprint::pathHash("a"), 0xaf63dc4c8601ec8cULL);  // FNV-1a's published value
    EXPECT_EQ(EventFingerprint::toText(0x1a2bULL), "0000000000001a2b");
    uint64_t v;
    struct Case {
        const char *text;
        bool ok;
        uint64_t value;
    };
    const Case cases[] = {
        {"76f8e9e70c94f1ff", true, 0x76f8e9e70c94f1ffULL},
        {" 76F8E9E70C94F1FF\t", true, 0x76f8e9e70c94f1ffULL},
        {"0", true, 0},
        {"", false, 0},
        {"0x12", false, 0},
        {"12 34", false, 0},
        {"76f8e9e70c94f1ff0", false, 0},
        {"xyz", false, 0},
    };
    for (const Case &c : cases) {
        v = 99;
        EXPECT_EQ(EventFingerprint::parse(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // one event differs: the fingerprints differ (each step is one-to-one)
    EXPECT_NE(EventFingerprint::step(EventFingerprint::step(1, 2), 3),
              EventFingerprint::step(EventFingerprint::step(1, 2), 4));
}

// The path hashes kept per module are the definition's, also after a module
// is renamed, moved or created while events run.
TEST(EventFingerprint, KeptPathHashesFollowPathChanges)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    cModule *a = ktest::createModule<ktest::Handler>("a", net);
    cModule *b = ktest::createModule<ktest::Handler>("b", net, 2, 1);
    cModule *inner = ktest::createModule<ktest::Net>("inner", net);
    EventFingerprint fp;
    fp.reset();
    Reference ref;
    auto event = [&](double t, cModule *m) {
        fp.addEvent(t, m);
        ref.add(t, m);
        ASSERT_EQ(fp.value(), ref.h) << t << " " << m->fullPath();
    };
    event(0, a);
    event(0.5, b);
    event(0.5, a);
    a->setName("renamed");
    event(1, a);
    b->changeParentTo(inner);
    event(1.25, b);
    cModule *c = ktest::createModule<ktest::Handler>("c", net);
    event(2, c);
    event(2, b);
    EXPECT_EQ(fp.text(), EventFingerprint::toText(ref.h));
    fp.reset();
    EXPECT_EQ(fp.value(), 0xcbf29ce484222325ULL);
}

// End to end: verified and mismatched fingerprints, the same value from two
// invocations, a per-run value, and a value that is not a fingerprint.
TEST(EventFingerprint, VudoduChecksItAtTheEndOfTheRun)
{
    std::string dir = scratchDir("fingerprint-vudodu");
    const std::string base = "[General]\nnetwork = tavel01\nsim-time-limit = 5s\n";
    auto run = [&](const std::string &ini, const std::string &runs = "1") {
        writeFileText(dir + "/corvex.ini", ini);
        return runCorvex(dir, "-u Vudodu -f corvex.ini -r " + runs);
    };

    ProgramRun none = run(base);
    ASSERT_EQ(none.exitcode, 0) << none.err;
    EXPECT_FALSE(contains(none.out + none.err, "Fingerprint")) << "nothing without the key";

    ProgramRun wrong = run(base + "fingerprint = 0123\n");
    EXPECT_EQ(wrong.exitcode, 1);
    std::smatch m;
    std::string err = wrong.err;
    ASSERT_TRUE(std::regex_search(err, m, std::regex("<!> Fingerprint mismatch! calculated: ([0-9a-f]{16}), expected: 0123\n")))
        << wrong.out << wrong.err;
    std::string value = m[1];
    EXPECT_TRUE(contains(wrong.out, "Run 1 ended: Simulation time limit reached")) << "the run itself ended normally";

    ProgramRun again = run(base + "fingerprint = 0123\n");
    EXPECT_TRUE(contains(again.err, "calculated: " + value + ",")) << "the same value every time:\n" << again.err;

    ProgramRun right = run(base + "fingerprint = " + value + "\n");
    EXPECT_EQ(right.exitcode, 0) << right.err;
    EXPECT_TRUE(contains(right.out, "Fingerprint successfully verified: " + value + "\n")) << right.out;

    // [Run 2] has its own value; run 1 keeps [General]'s; in worker processes the same
    for (const char *jobs : {"", " -j 2"}) {
        ProgramRun two = run(base + "fingerprint = " + value + "\n[Run 2]\nfingerprint = 1\n", std::string("1..2") + jobs);
        EXPECT_EQ(two.exitcode, 1) << jobs;
        EXPECT_TRUE(contains(two.out, "Fingerprint successfully verified: " + value)) << jobs << two.out;
        EXPECT_TRUE(contains(two.err, ", expected: 1\n")) << jobs << two.err;
    }

    ProgramRun bad = run(base + "fingerprint = maybe\n");
    EXPECT_EQ(bad.exitcode, 1);
    EXPECT_TRUE(contains(bad.err, "Configuration error: fingerprint=maybe is not a fingerprint (1 to 16 hex digits "
                                  "expected) (" + dir + "/corvex.ini:4)"))
        << bad.err;
}
