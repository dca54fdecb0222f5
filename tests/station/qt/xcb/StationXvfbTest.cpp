// The shipped chipwright-station on a real X server (an Xvfb of the test's own), with four
// simulated programmers: one pacing its bytes as a UART at 115200 baud, one failing with status
// 226, one pulled mid-run, one answering garbage. Serials go in as a scanner types them, the
// window is driven by keys alone and answers the window manager's pings while the units run;
// each site's row is checked against what its simulator's log allows.
#include "platform/UserFolders.h"
#include "record/RecordReader.h"
#include "tests/app/SimRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/XClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kqplatform;

namespace
{
const uint32_t KEY_RETURN = 0xff0d;
const uint32_t KEY_TAB = 0xff09;

void Pause(int nMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
}

template <typename TPred> bool WaitUntil(TPred pred, int nMs)
{
    for (int i = 0; i < nMs / 20 && !pred(); ++i)
        Pause(20);
    return pred();
}

// The rows of one kind of the record's files ("runs-" or "started-").
std::vector<CRecordRow> ReadRows(const std::string& strFolder, const std::string& strPrefix)
{
    std::vector<CRecordRow> rows;
    std::vector<CRecordSource> sources;
    std::vector<CRecordSkipped> skipped;
    std::string strError;
    if (!std::filesystem::is_directory(strFolder) ||
        !FindRecordFiles({strFolder}, sources, skipped, strError))
        return rows;
    for (const CRecordSource& source : sources)
    {
        if (std::filesystem::path(source.strPath).filename().string().rfind(strPrefix, 0) != 0)
            continue;
        CRecordInput input;
        if (!input.Open(source.strPath, true, strError))
            continue;
        CRecordReader reader;
        long long nRead = 0;
        reader.Read(
            input, -1, [&](const CRecordRow& row) { rows.push_back(row); }, nRead, strError);
    }
    return rows;
}

// What a simulator's log allows a row to say: the status replies it sent after its last 'p'.
std::vector<std::string> StatusReplies(const std::string& strLog)
{
    std::vector<std::string> replies;
    bool bAfterP = false;
    bool bStatusAsked = false;
    for (const CLogLine& line : ReadLog(strLog))
    {
        if (line.strKind == "RX")
        {
            bAfterP = bAfterP || line.strText == "p";
            if (line.strText == "p")
                replies.clear();
            bStatusAsked = bAfterP && line.strText == "S";
        }
        else if (line.strKind == "TX" && bStatusAsked)
            replies.push_back(line.strText);
    }
    return replies;
}

// chipwright-station as the operator starts it, in its own folder, on the test's display.
class CStationProcess
{
public:
    bool Start(const std::string& strDisplay, const std::string& strFolder)
    {
        // Under LeakSanitizer: the xcb platform's D-Bus connection leaves a buffer of libdbus
        // behind, which is none of ours.
        const std::string strSuppressions = strFolder + "/lsan.supp";
        std::ofstream(strSuppressions) << "leak:libdbus-1.so\n";
        m_nPid = fork();
        if (m_nPid == 0)
        {
            if (chdir(strFolder.c_str()) != 0)
                _exit(126);
            setenv("DISPLAY", strDisplay.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("LSAN_OPTIONS", ("suppressions=" + strSuppressions).c_str(), 1);
            execl(CHIPWRIGHT_STATION, CHIPWRIGHT_STATION, static_cast<char*>(nullptr));
            _exit(127);
        }
        return m_nPid > 0;
    }
    // Its exit status, or -1 while it still runs after nMs.
    int Wait(int nMs)
    {
        int nStatus = 0;
        for (int i = 0; i < nMs / 20; ++i)
        {
            if (waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid)
            {
                m_nPid = -1;
                return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
            }
            Pause(20);
        }
        return -1;
    }
    void Kill()
    {
        if (m_nPid > 0)
        {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
            m_nPid = -1;
        }
    }
    ~CStationProcess() { Kill(); }

private:
    pid_t m_nPid = -1;
};

class StationXvfb : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_xvfb.Display().empty()) << "Xvfb did not start";
        m_pX.reset(new CXClient(m_xvfb.Display()));
        ASSERT_TRUE(m_pX->Connected());
        m_strRecord = m_folder.Path() + "/record";
        m_folder.Write("data.txt", "Example 1234 4 2 5 3 2011\n");
    }

    void WriteConf(const std::string& strSites)
    {
        std::filesystem::create_directories(UserConfigFolder());
        std::ofstream(UserConfigFile("chipwright.conf"))
            << "sites = " << strSites << "\noperator = Ann\nlot = L-9\nstation = Line 4\n"
            << "record = " << m_strRecord << "\n";
    }

    // Starts the program and waits for its window.
    xcb_window_t Open()
    {
        EXPECT_TRUE(m_station.Start(m_xvfb.Display(), m_folder.Path()));
        xcb_window_t window = 0;
        WaitUntil([&]() { return (window = m_pX->FindWindow("KQ station")) != 0; }, 20000);
        EXPECT_NE(window, 0u) << "no window of chipwright-station";
        return window;
    }

    // A scanner: the serial's characters at its pace, then Enter.
    void Scan(xcb_window_t window, const std::string& strSerial)
    {
        EXPECT_TRUE(m_pX->Type(window, strSerial, 3));
        EXPECT_TRUE(m_pX->KeySym(window, KEY_RETURN));
    }

    // Presses the focused button until nStarted units have their start entries.
    bool PressUntilStarted(xcb_window_t window, size_t nStarted)
    {
        for (int nTry = 0; nTry < 10; ++nTry)
        {
            m_pX->KeySym(window, KEY_RETURN);
            if (WaitUntil([&]() { return ReadRows(m_strRecord, "started-").size() >= nStarted; },
                          1000))
                return true;
        }
        return false;
    }

    CXvfb m_xvfb;
    std::unique_ptr<CXClient> m_pX;
    CSimRig m_rig;
    CTempDir m_folder;
    std::string m_strRecord;
    CStationProcess m_station;
};
} // namespace

TEST_F(StationXvfb, FourSitesRunSideBySideAndEachRowSaysWhatItsProgrammerAnswered)
{
    std::map<std::string, std::string> logs;
    logs["COM3"] = m_rig.AddProcess(3, {"--pace-us", "95.5", "--busy-polls", "25"});
    logs["COM4"] = m_rig.AddProcess(4, {"--outcome", "226", "--busy-polls", "5"});
    logs["COM5"] = m_rig.AddProcess(5, {"--busy-polls", "100000"});
    logs["COM6"] =
        m_rig.AddProcess(6, {"--busy-polls", "30", "--fault", "wrong-ack=Z,cmd=S,after=3"});
    for (const auto& log : logs)
        ASSERT_FALSE(log.second.empty()) << log.first;
    WriteConf("COM3, COM4, COM5, COM6");
    const xcb_window_t window = Open();
    ASSERT_NE(window, 0u);

    // The focus starts in site 1's box and moves on with each scan; Tab past the four boxes and
    // Start site reaches Start all ready.
    const std::map<std::string, std::string> serials = {
        {"COM3", "SN-0001"}, {"COM4", "SN-0002"}, {"COM5", "SN-0003"}, {"COM6", "SN-0004"}};
    for (const auto& serial : serials)
        Scan(window, serial.second);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(m_pX->KeySym(window, KEY_TAB));
    ASSERT_TRUE(PressUntilStarted(window, 4)) << ReadRows(m_strRecord, "started-").size();

    // While the units run the window answers every ping; the pulled programmer goes mid-run.
    uint32_t nStamp = 100;
    int nPings = 0, nAnswered = 0;
    bool bPulled = false;
    for (int i = 0; i < 600 && ReadRows(m_strRecord, "runs-").size() < 4; ++i)
    {
        m_pX->Ping(window, ++nStamp);
        ++nPings;
        nAnswered += m_pX->WaitPong(nStamp, 2000) ? 1 : 0;
        if (!bPulled && StatusReplies(logs["COM5"]).size() >= 3)
        {
            m_rig.Remove(5);
            bPulled = true;
        }
        Pause(50);
    }
    EXPECT_TRUE(bPulled);
    EXPECT_GT(nPings, 5);
    EXPECT_EQ(nAnswered, nPings);

    const std::vector<CRecordRow> rows = ReadRows(m_strRecord, "runs-");
    const std::vector<CRecordRow> starts = ReadRows(m_strRecord, "started-");
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(starts.size(), 4u);
    std::map<std::string, const CRecordRow*> byPort;
    for (const CRecordRow& row : rows)
    {
        EXPECT_EQ(byPort.count(row[COLUMN_PORT]), 0u) << "two rows for " << row[COLUMN_PORT];
        byPort[row[COLUMN_PORT]] = &row;
    }
    for (const auto& serial : serials)
    {
        SCOPED_TRACE(serial.first);
        ASSERT_EQ(byPort.count(serial.first), 1u);
        const CRecordRow& row = *byPort[serial.first];
        EXPECT_EQ(row[COLUMN_SERIAL], serial.second);
        EXPECT_EQ(row[COLUMN_TOOL], "station");
        EXPECT_EQ(row[COLUMN_STATION], "Line 4");
        EXPECT_EQ(row[COLUMN_OPERATOR], "Ann");
        EXPECT_EQ(row[COLUMN_LOT], "L-9");
        EXPECT_EQ(row[COLUMN_WORDS], "C4D2 0503 07DB");
        bool bStarted = false;
        for (const CRecordRow& start : starts)
            bStarted = bStarted || start[COLUMN_RUN_ID] == row[COLUMN_RUN_ID];
        EXPECT_TRUE(bStarted);
        // No false OK: a pass only where the programmer's last status reply was 0.
        const std::vector<std::string> replies = StatusReplies(logs[serial.first]);
        const bool bZeroLast = !replies.empty() && replies.back() == ".00";
        EXPECT_EQ(row[COLUMN_RESULT] == "pass", bZeroLast) << row[COLUMN_OUTCOME];
    }
    EXPECT_EQ((*byPort["COM3"])[COLUMN_OUTCOME], "***** OK! *****");
    EXPECT_EQ((*byPort["COM4"])[COLUMN_OUTCOME], "Error chip write!");
    EXPECT_EQ((*byPort["COM4"])[COLUMN_STATUS], "226");
    // Pulled, and answering garbage: the status poll got no answer it could take.
    EXPECT_EQ((*byPort["COM5"])[COLUMN_OUTCOME], "Error ProgAnswer!");
    EXPECT_EQ((*byPort["COM6"])[COLUMN_OUTCOME], "Error ProgAnswer!");

    // PASS on green and FAIL on red, on the screen.
    WaitUntil(
        [&]()
        {
            const std::vector<uint32_t> pixels = m_pX->Pixels(window, 0, 0, 890, 560);
            return std::count(pixels.begin(), pixels.end(), 0x008000u) > 500 &&
                   std::count(pixels.begin(), pixels.end(), 0xc00000u) > 1500;
        },
        5000);
    const std::vector<uint32_t> pixels = m_pX->Pixels(window, 0, 0, 890, 560);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0x008000u), 500);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0xc00000u), 1500);

    // Nothing runs: the window closes when asked.
    m_pX->Close(window);
    EXPECT_EQ(m_station.Wait(10000), 0);
}

TEST_F(StationXvfb, AKilledStationLeavesTheStartEntriesOfItsRunningUnits)
{
    ASSERT_FALSE(m_rig.AddProcess(3, {"--busy-polls", "100000"}).empty());
    WriteConf("COM3");
    const xcb_window_t window = Open();
    ASSERT_NE(window, 0u);
    Scan(window, "K-1");
    // From the box: Start site, then Start all ready.
    ASSERT_TRUE(m_pX->KeySym(window, KEY_TAB));
    ASSERT_TRUE(PressUntilStarted(window, 1));
    m_station.Kill();
    const std::vector<CRecordRow> starts = ReadRows(m_strRecord, "started-");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0][COLUMN_SERIAL], "K-1");
    EXPECT_TRUE(starts[0].IsStartEntry());
    EXPECT_TRUE(ReadRows(m_strRecord, "runs-").empty());
}
