// chipwright-cli trace and report through the index give what they give reading the folders, as
// the files change, and the index's options.
#include "tests/cli/CliRun.h"
#include "tests/support/RecordFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace record_fixture;

namespace
{
class CliTraceIndexTest : public testing::Test
{
protected:
    void SetUp() override { m_folders = Build(m_dir.Path() + "/record"); }

    std::vector<std::string> Args(std::vector<std::string> args,
                                  const std::vector<std::string>& more) const
    {
        for (const std::string& strFolder : m_folders)
        {
            args.push_back("--record");
            args.push_back(strFolder);
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Each question, in text and JSON, with and without the index: the same bytes and status.
    void ExpectSame(const std::string& strWhen)
    {
        SCOPED_TRACE(strWhen);
        const std::vector<std::vector<std::string>> questions = {
            {"trace", "SN1", "SN3", "=SN8", "SN21"},
            {"trace", "SN5", "--run-id", RunId(7), "--json"},
            {"trace", "--run-id", RunId(23), "--run-id", RunId(42)},
            {"trace", "SN40", "SN45", "nobody", "--json"},
        };
        // The report reads its folders as its arguments; the figures, the pareto and the
        // warnings alike, over a range too (the units tried before it from the index's table).
        const std::vector<std::vector<std::string>> reports = {
            {"--json"},
            {"--by", "month,station,lot", "--csv", "-"},
            {"--from", "2026-04-01", "--by", "station,operator", "--json"},
            {"--station", "Bench 8"},
        };
        for (const auto& options : reports)
        {
            std::vector<std::string> args = {"report"};
            args.insert(args.end(), m_folders.begin(), m_folders.end());
            args.insert(args.end(), options.begin(), options.end());
            std::vector<std::string> noIndex = args, indexed = args;
            noIndex.push_back("--no-index");
            indexed.insert(indexed.end(), {"--index", m_strIndex});
            const CCliRun fromFolders = RunCli(noIndex), fromIndex = RunCli(indexed);
            EXPECT_EQ(fromFolders.nExit, fromIndex.nExit) << options[0];
            EXPECT_EQ(fromFolders.strOut, fromIndex.strOut) << options[0];
            EXPECT_NE(fromFolders.strOut, "");
        }
        for (const auto& question : questions)
        {
            const CCliRun folders = RunCli(Args(question, {"--no-index"}));
            const CCliRun indexed = RunCli(Args(question, {"--index", m_strIndex}));
            EXPECT_EQ(folders.nExit, indexed.nExit) << question[1];
            EXPECT_EQ(folders.strOut, indexed.strOut) << question[1];
            EXPECT_EQ(folders.strErr, indexed.strErr) << question[1];
        }
    }

    CTempDir m_dir;
    CScopedEnv m_conf{"XDG_CONFIG_HOME", m_dir.Path() + "/config"};
    CScopedEnv m_cache{"XDG_CACHE_HOME", m_dir.Path() + "/cache"};
    std::vector<std::string> m_folders;
    std::string m_strIndex = m_dir.Path() + "/index.sqlite";
};
} // namespace

TEST_F(CliTraceIndexTest, TheSameOutputWithAndWithoutTheIndexAsTheFilesChange)
{
    ExpectSame("built");
    for (EChange eChange :
         {CHANGE_APPEND, CHANGE_REWRITE_IN_SIZE, CHANGE_SHORTEN, CHANGE_REPLACE, CHANGE_DELETE})
    {
        Change(m_folders, eChange);
        ExpectSame(ChangeName(eChange));
    }
    std::filesystem::remove(m_strIndex);
    ExpectSame("index deleted");
}

// Over a record of more runs than the index hands over at once, whose units come back months
// apart, the report's bytes are the folders' (the whole record, by month, station and lot, and
// from a start on).
TEST_F(CliTraceIndexTest, TheSameReportOverABusyRecord)
{
    const std::vector<std::string> folders = BuildBusy(m_dir.Path() + "/busy", 6000);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--json"},
          std::vector<std::string>{"--by", "month,station,lot", "--csv", "-"},
          std::vector<std::string>{"--from", "2026-06-01", "--by", "operator", "--json"}})
    {
        std::vector<std::string> args = {"report"};
        args.insert(args.end(), folders.begin(), folders.end());
        args.insert(args.end(), options.begin(), options.end());
        std::vector<std::string> noIndex = args, indexed = args;
        noIndex.push_back("--no-index");
        indexed.insert(indexed.end(), {"--index", m_strIndex});
        const CCliRun fromFolders = RunCli(noIndex), fromIndex = RunCli(indexed);
        EXPECT_EQ(fromFolders.nExit, 0) << fromFolders.strErr;
        EXPECT_EQ(fromFolders.strOut, fromIndex.strOut) << options[0];
        EXPECT_NE(fromFolders.strOut, "");
    }
}

// By default the index is the user's cache folder's for the folders given, in any order; it
// is said when a damaged one is set aside, and the output stays the folders'.
TEST_F(CliTraceIndexTest, TheDefaultIndexIsInTheCacheFolderAndADamagedOneIsSaid)
{
    const CCliRun first = RunCli(Args({"trace", "SN1"}, {}));
    EXPECT_EQ(first.nExit, 0) << first.strErr;
    const std::string strIndexes = m_dir.Path() + "/cache/chipwright/index";
    std::vector<std::filesystem::path> indexes;
    for (const auto& entry : std::filesystem::directory_iterator(strIndexes))
        indexes.push_back(entry.path());
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0].extension(), ".sqlite");

    const CCliRun reversed =
        RunCli({"trace", "SN1", "--record", m_folders[1], "--record", m_folders[0]});
    EXPECT_EQ(reversed.strOut, first.strOut);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(strIndexes),
                            std::filesystem::directory_iterator()),
              1);

    Write(indexes[0].string(), "no database at all");
    const CCliRun damaged = RunCli(Args({"trace", "SN1"}, {}));
    EXPECT_EQ(damaged.nExit, 0);
    EXPECT_EQ(damaged.strOut, first.strOut);
    EXPECT_NE(damaged.strErr.find("chipwright-cli: trace: index " + indexes[0].string() +
                                  ": not an index of chipwright, or damaged; set aside as " +
                                  indexes[0].string() + ".bad"),
              std::string::npos)
        << damaged.strErr;
}

TEST_F(CliTraceIndexTest, IndexAndNoIndexExcludeEachOther)
{
    const CCliRun both = RunCli(Args({"trace", "SN1"}, {"--index", m_strIndex, "--no-index"}));
    EXPECT_EQ(both.nExit, 2);
    EXPECT_NE(both.strErr.find("--index and --no-index exclude each other"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_strIndex));
}

// A default index that cannot be made (its cache folder a file) leaves the files to be read, said
// once; an index named with --index that cannot be made is an error.
TEST_F(CliTraceIndexTest, AnIndexThatCannotBeMadeIsSaid)
{
    const std::string strBlocked = m_dir.Path() + "/blocked";
    Write(strBlocked, "a file where a folder would be");
    const CCliRun folders = RunCli(Args({"trace", "SN1"}, {"--no-index"}));
    {
        CScopedEnv cache("XDG_CACHE_HOME", strBlocked);
        const CCliRun fallen = RunCli(Args({"trace", "SN1"}, {}));
        EXPECT_EQ(fallen.nExit, 0);
        EXPECT_EQ(fallen.strOut, folders.strOut);
        EXPECT_NE(fallen.strErr.find("; the files are read without it"), std::string::npos)
            << fallen.strErr;
    }
    const CCliRun named = RunCli(Args({"trace", "SN1"}, {"--index", strBlocked + "/index.sqlite"}));
    EXPECT_EQ(named.nExit, 1);
    EXPECT_EQ(named.strOut, "");
    EXPECT_NE(named.strErr.find("chipwright-cli: trace: index " + strBlocked + "/index.sqlite: "),
              std::string::npos)
        << named.strErr;
}
