// Putting the runs of a run list in place: the report a worker sends, the
// renumbering of vector ids, and the order in which runs that end in any
// order reach the result files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/testutil.h"
#include "vudodu/runlistcommitter.h"
#include "vudodu/runreport.h"

TEST(RunReport, SurvivesTheTripWithAnyFileName)
{
    RunReport r;
    r.status = RunReport::INTERRUPTED;
    r.hasScalarFile = true;
    r.scalarFile = "dir with blanks/a\\b\nc.sca";
    r.hasVectorFile = true;
    r.vectorFile = "";
    r.vectorIdBase = 12;
    r.vectorIdCount = 4;
    RunReport back;
    ASSERT_TRUE(RunReport::decode(r.encode(), back));
    EXPECT_EQ(back.status, RunReport::INTERRUPTED);
    EXPECT_TRUE(back.hasScalarFile);
    EXPECT_EQ(back.scalarFile, r.scalarFile);
    EXPECT_TRUE(back.hasVectorFile);
    EXPECT_EQ(back.vectorFile, "");
    EXPECT_FALSE(back.hasSnapshotFile);
    EXPECT_EQ(back.vectorIdBase, 12);
    EXPECT_EQ(back.vectorIdCount, 4);

    std::string whole = r.encode();
    const std::string bads[] = {"", whole.substr(0, whole.size() - 4), "garbage\n",
                                "corvex-run-report 1\nstatus maybe\nend\n", "corvex-run-report 1\nend\n"};
    for (const std::string &bad : bads)
        EXPECT_FALSE(RunReport::decode(bad, back)) << bad;
}

TEST(RunListCommitter, VectorIdsAreShiftedInDeclarationsAndDataOnly)
{
    std::string dir = scratchDir("vectorids");
    std::string in = "vector 0  \"net.a\"  \"v\"  1\n0\t1\t2\n"
                     "vector 1  \"net.b\"  \"w\"  2\n1\t1.5\t3\t4\n0\t2\t5\n"
                     "vectorx 3\nnot a line\n12345678901234567890\t1\t1\n1\t3\t7";
    writeFileText(dir + "/in.vec", in);
    FILE *f = fopen((dir + "/in.vec").c_str(), "r");
    FILE *g = fopen((dir + "/out.vec").c_str(), "w");
    ASSERT_TRUE(f && g);
    copyVectorFileShiftingIds(f, g, 20);
    fclose(f);
    fclose(g);
    EXPECT_EQ(readFileText(dir + "/out.vec"), "vector 20  \"net.a\"  \"v\"  1\n20\t1\t2\n"
                                              "vector 21  \"net.b\"  \"w\"  2\n21\t1.5\t3\t4\n20\t2\t5\n"
                                              "vectorx 3\nnot a line\n12345678901234567890\t1\t1\n21\t3\t7");
}

TEST(RunListCommitter, DurationsForPeople)
{
    EXPECT_EQ(formatDuration(0.04), "0.0s");
    EXPECT_EQ(formatDuration(12.34), "12.3s");
    EXPECT_EQ(formatDuration(65), "1m 05s");
    EXPECT_EQ(formatDuration(7260), "2h 01m");
}

// Runs that end out of order reach the files in run-list order: the
// scalars of run 2 wait for run 1; a vector file shared by both ends up
// with the later run's vectors, numbered after the earlier run's, once it
// is clear that no later run replaces it.
TEST(RunListCommitter, RunsReachTheFilesInRunListOrder)
{
    std::string dir = scratchDir("commitorder");
    std::string sca = dir + "/all.sca", vec = dir + "/all.vec";
    writeFileText(sca, "run 9 \"old\"\n");
    writeFileText(vec, "old vectors\n");
    {
        RunListCommitter c({1, 2, 3}, 2);
        for (size_t i = 0; i < 3; i++)
            c.runStarted(i);
        auto report = [&](RunReport::Status st, long base, long count) {
            RunReport r;
            r.status = st;
            r.hasScalarFile = r.hasVectorFile = true;
            r.scalarFile = sca;
            r.vectorFile = vec;
            r.vectorIdBase = base;
            r.vectorIdCount = count;
            return r;
        };
        writeFileText(c.privatePrefix(1) + ".sca", "run 2 \"n\"\n");
        writeFileText(c.privatePrefix(1) + ".vec", "vector 0  \"n.x\"  \"v\"  1\n0\t1\t1\n");
        c.runEnded(1, report(RunReport::ENDED_OK, 0, 2));
        EXPECT_EQ(readFileText(sca), "run 9 \"old\"\n") << "run 2 waits for run 1";
        writeFileText(c.privatePrefix(0) + ".sca", "run 1 \"n\"\n");
        writeFileText(c.privatePrefix(0) + ".vec", "vector 2  \"n.x\"  \"v\"  1\n2\t1\t1\n");
        c.runEnded(0, report(RunReport::ENDED_OK, 0, 3));
        EXPECT_EQ(readFileText(sca), "run 9 \"old\"\nrun 1 \"n\"\nrun 2 \"n\"\n");
        EXPECT_EQ(readFileText(vec), "old vectors\n") << "run 2's vectors wait for run 3, which might replace them";
        // a lost run puts nothing in place: run 2's vector file stays
        writeFileText(c.privatePrefix(2) + ".sca", "run 3 \"half\n");
        c.runEnded(2, RunReport(), "gone");
        EXPECT_EQ(readFileText(sca), "run 9 \"old\"\nrun 1 \"n\"\nrun 2 \"n\"\n");
        EXPECT_EQ(readFileText(vec), "vector 3  \"n.x\"  \"v\"  1\n3\t1\t1\n");
        EXPECT_FALSE(c.printSummary(false));
    }
}
