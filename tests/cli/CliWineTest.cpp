// chipwright-cli on Windows, under wine: its commands against the simulators that the test script
// links in as COM ports, the run record in %LOCALAPPDATA%, and the program's exit statuses.
#include "device/Device.h"
#include "platform/WinTypes.h"
#include "run/WriteRun.h"
#include "tests/cli/CliRun.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WineSims.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace kqplatform;

namespace
{
// scripts/test-windows.sh: COM3 answers the identify with 0012 0034, COM10 and COM255 (one
// simulator) with 0100 0001, COM4 as COM3 but 200 ms late, COM5 with faults, COM6 never (a port
// that opens and stays silent, as a Bluetooth or modem port does). No COM200 exists.
// Each simulator programs a unit in three busy polls and an OK.
class CliWine : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int nCom : {3, 10})
            if (SimLogPath(nCom).empty())
                GTEST_SKIP() << "COM" << nCom << " has no simulator: run scripts/test-windows.sh";
    }

    CVirtualClock m_clock;
    CClockScope m_scope{m_clock};
    CTempRecord m_record;
};

TEST_F(CliWine, PingAnswersOnTheSystemsComPortsAndFailsOnAMissingOne)
{
    CCliRun run = RunCli({"ping", "COM3"});
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_EQ(run.strOut, "COM3 0012 0034\n");

    // From COM10 on the name goes through the device namespace; no map, so no device.
    run = RunCli({"ping", "COM255", "--json"});
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_EQ(JsonField(run.strOut, "programmer_id"), "\"0100 0001\"");
    EXPECT_EQ(JsonField(run.strOut, "device"), "\"\"");

    run = RunCli({"ping", "COM200"});
    EXPECT_EQ(run.nExit, CLI_FAILED);
    EXPECT_EQ(run.strOut, "");
    EXPECT_NE(run.strErr.find("cannot open COM200: "), std::string::npos) << run.strErr;
}

// Two simulators in parallel and a port that does not exist: a line and a record row each.
TEST_F(CliWine, WritesSeveralPortsInParallelAndRecordsEachUnit)
{
    // On the real clock: the units' threads would share a virtual one, whose time one unit's
    // pauses move while another waits for its reply, and a reply would seem to come that late.
    CClockScope real(CClock::Real());
    const size_t nLog3 = SimLogEnd(3);
    const size_t nLog10 = SimLogEnd(10);
    const CCliRun run = RunCli(WriteArgs("COM3,COM10,COM200", {"--json"}));
    EXPECT_EQ(run.nExit, CLI_FAILED) << run.strErr;
    const std::vector<std::string> sequence = {"I", "t02", "vC4D2050307DB", "v", "p", "S", "S",
                                               "S", "S"};
    EXPECT_EQ(RequestsSince(SimLogPath(3), nLog3), sequence);
    EXPECT_EQ(RequestsSince(SimLogPath(10), nLog10), sequence);

    ASSERT_EQ(run.Lines().size(), 3u) << run.strOut;
    EXPECT_EQ(JsonField(run.Lines()[0], "port"), "\"COM3\"");
    EXPECT_EQ(JsonField(run.Lines()[0], "programmer_id"), "\"0012 0034\"");
    EXPECT_EQ(JsonField(run.Lines()[0], "programmed"), "true");
    EXPECT_EQ(JsonField(run.Lines()[1], "programmer_id"), "\"0100 0001\"");
    EXPECT_EQ(JsonField(run.Lines()[1], "outcome"), "\"***** OK! *****\"");
    EXPECT_EQ(JsonField(run.Lines()[2], "port"), "\"COM200\"");
    EXPECT_EQ(JsonField(run.Lines()[2], "outcome"), "\"Error SetType!\"");
    EXPECT_NE(run.strErr.find("COM200: cannot open"), std::string::npos) << run.strErr;

    const std::vector<std::string> rows = m_record.Rows();
    ASSERT_EQ(rows.size(), 3u);
    const struct
    {
        const char* pszPort;
        const char* pszRest;
    } expected[] = {
        {",COM3,,0012 0034,AT89S52,,1234,4,2,2011-03-05,", ",C4D2 0503 07DB,***** OK! *****,0,4,"},
        {",COM10,,0100 0001,AT89S52,,1234,4,2,2011-03-05,", ",C4D2 0503 07DB,***** OK! *****,0,4,"},
        {",COM200,,,AT89S52,,1234,4,2,2011-03-05,", ",Error SetType!,,0,"},
    };
    for (const auto& e : expected)
    {
        // The rows come in the order the units end.
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const std::string& strRow)
                                     { return strRow.find(e.pszPort) != std::string::npos; });
        ASSERT_NE(it, rows.end()) << e.pszPort;
        EXPECT_NE(it->find(e.pszRest), std::string::npos) << *it;
    }
    for (const std::string& strRow : rows)
        EXPECT_NE(strRow.find(",cli,"), std::string::npos) << strRow;
}

TEST_F(CliWine, RefusesBadInputWithNothingSent)
{
    const size_t nLog = SimLogEnd(3);
    const std::vector<std::vector<std::string>> cases = {
        {"write", "--port", "COM3", "--type", "AT89S52", "--code", "16384", "--release", "4",
         "--screens", "2", "--date", "2011-03-05"},
        {"write", "--port", "COM3", "--type", "AT89S52", "--code", "1", "--release", "4",
         "--screens", "2", "--date", "2011-02-29"},
        {"write", "--port", "COM3", "--type", "AT89C51", "--code", "1", "--release", "4",
         "--screens", "2", "--date", "2011-03-05"},
        {"write", "--port", "COM3,COM3", "--type", "AT89S52", "--code", "1", "--release", "4",
         "--screens", "2", "--date", "2011-03-05"},
        {"write", "--port", "COM3", "--type", "AT89S52", "--version", "Nowhere", "--data",
         "no-such-data.txt"},
    };
    for (const auto& args : cases)
    {
        const CCliRun run = RunCli(args);
        EXPECT_EQ(run.nExit, CLI_USAGE) << run.strErr;
        EXPECT_EQ(run.strOut, "");
    }
    EXPECT_EQ(RequestsSince(SimLogPath(3), nLog), std::vector<std::string>{});
    EXPECT_TRUE(m_record.Rows().empty());
}

// Wine without its mount manager enters no port in the system's serial device map: the test
// enters the simulators' as a driver would, in a volatile key that goes with the wine session.
class CSerialCommEntries
{
public:
    explicit CSerialCommEntries(const std::vector<int>& ports) : m_ports(ports)
    {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_READ | KEY_WRITE, nullptr, &m_hKey, nullptr) != ERROR_SUCCESS)
            m_hKey = nullptr;
        for (const int nPort : m_ports)
        {
            const std::string strName = "COM" + std::to_string(nPort);
            if (m_hKey)
                RegSetValueExA(m_hKey, DeviceName(nPort).c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(strName.c_str()),
                               static_cast<DWORD>(strName.size() + 1));
        }
    }
    ~CSerialCommEntries()
    {
        if (!m_hKey)
            return;
        for (const int nPort : m_ports)
            RegDeleteValueA(m_hKey, DeviceName(nPort).c_str());
        RegCloseKey(m_hKey);
    }
    CSerialCommEntries(const CSerialCommEntries&) = delete;
    CSerialCommEntries& operator=(const CSerialCommEntries&) = delete;

    bool Ok() const { return m_hKey != nullptr; }
    static std::string DeviceName(int nPort) { return "\\Device\\Serial" + std::to_string(nPort); }

private:
    static constexpr const char* kKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
    std::vector<int> m_ports;
    HKEY m_hKey = nullptr;
};

TEST_F(CliWine, ListAndDoctorShowTheSystemsComPorts)
{
    CSerialCommEntries entries({3, 10, 255});
    ASSERT_TRUE(entries.Ok());
    const CCliRun list = RunCli({"list", "--json"});
    EXPECT_EQ(list.nExit, CLI_DONE) << list.strErr;
    std::vector<std::string> ports;
    for (const std::string& strLine : list.Lines())
    {
        ports.push_back(JsonField(strLine, "port"));
        EXPECT_EQ(JsonField(strLine, "source"), "\"system\"");
        EXPECT_EQ(JsonField(strLine, "searched"), "true");
    }
    ASSERT_EQ(list.Lines().size(), 3u) << list.strOut;
    EXPECT_EQ(JsonField(list.Lines()[0], "path"), "\"\\\\Device\\\\Serial3\"");
    for (const char* pszPort : {"\"COM3\"", "\"COM10\"", "\"COM255\""})
        EXPECT_NE(std::find(ports.begin(), ports.end(), pszPort), ports.end()) << pszPort;
    EXPECT_EQ(std::find(ports.begin(), ports.end(), "\"COM200\""), ports.end());

    // Its checks on a table with a bad row; none of the Linux ones.
    CTempDir dir;
    dir.Write("data.txt", "Good 100 4 2 5 3 2011\nBad 16384 4 2 5 3 2011\n");
    CDoctorContext context;
    context.strDataFolder = dir.Path();
    CCliIo io;
    CTempDir out;
    io.pOut = std::fopen((out.Path() + "/out").c_str(), "w+b");
    io.pErr = std::fopen((out.Path() + "/err").c_str(), "w+b");
    const int nExit = CliDoctor({"--json"}, io, context);
    std::fclose(io.pOut);
    std::fclose(io.pErr);
    EXPECT_EQ(nExit, CLI_FAILED);
    std::istringstream lines(ReadWholeFile(out.Path() + "/out"));
    std::string strLine;
    std::vector<std::string> checks;
    bool bCom3 = false;
    while (std::getline(lines, strLine))
    {
        checks.push_back(JsonField(strLine, "check") + " " + JsonField(strLine, "level"));
        bCom3 = bCom3 || JsonField(strLine, "port") == "\"COM3\"";
    }
    EXPECT_TRUE(bCom3);
    std::sort(checks.begin(), checks.end());
    checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
    // No Ftd2xx.dll beside the test, and no FTDI adapter: INFO, not a warning; serial ports are
    // available.
    EXPECT_EQ(checks, (std::vector<std::string>{"\"chipwright.conf\" \"OK\"", "\"d2xx\" \"INFO\"",
                                                "\"data\" \"FAIL\"", "\"ports\" \"OK\""}));
}

// A USB adapter's entry in the system's device tree, as its driver makes it: the bus, the device
// id, the instance id, and the COM port in the instance's "Device Parameters". Volatile, and
// deleted again.
class CUsbPortEntry
{
public:
    CUsbPortEntry(const std::string& strBus, const std::string& strDevice,
                  const std::string& strInstance, int nPort)
        : m_strDevice("SYSTEM\\CurrentControlSet\\Enum\\" + strBus + "\\" + strDevice),
          m_strInstance(strInstance)
    {
        const std::string strPath = m_strDevice + "\\" + m_strInstance + "\\Device Parameters";
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, strPath.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_WRITE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
            return;
        const std::string strName = "COM" + std::to_string(nPort);
        m_bOk = RegSetValueExA(hKey, "PortName", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(strName.c_str()),
                               static_cast<DWORD>(strName.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(hKey);
    }
    ~CUsbPortEntry()
    {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE,
                      (m_strDevice + "\\" + m_strInstance + "\\Device Parameters").c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (m_strDevice + "\\" + m_strInstance).c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, m_strDevice.c_str());
    }
    CUsbPortEntry(const CUsbPortEntry&) = delete;
    CUsbPortEntry& operator=(const CUsbPortEntry&) = delete;

    bool Ok() const { return m_bOk; }

private:
    std::string m_strDevice, m_strInstance;
    bool m_bOk = false;
};

// The adapter behind a COM port, from the device tree: FTDI's driver names the serial in its
// device id, the system's USB serial driver in the instance id, unless it made one up (with '&');
// list shows them, and the run record takes the serial of the port a unit was written on.
TEST_F(CliWine, TheAdaptersUsbIdentityComesFromTheDeviceTree)
{
    CSerialCommEntries entries({3, 10, 255});
    ASSERT_TRUE(entries.Ok());
    CUsbPortEntry ftdi("FTDIBUS", "VID_0403+PID_6001+A600XYZA", "0000", 3);
    CUsbPortEntry acm("USB", "VID_2341&PID_0043", "85736323838351F0E1A1", 10);
    CUsbPortEntry noSerial("USB", "VID_1A86&PID_7523", "5&2A3B4C5D&0&2", 255);
    ASSERT_TRUE(ftdi.Ok() && acm.Ok() && noSerial.Ok());

    const CCliRun list = RunCli({"list", "--json"});
    ASSERT_EQ(list.nExit, CLI_DONE) << list.strErr;
    std::map<std::string, std::pair<std::string, std::string>> usb;
    for (const std::string& strLine : list.Lines())
        usb[JsonField(strLine, "port")] = {JsonField(strLine, "usb"), JsonField(strLine, "serial")};
    EXPECT_EQ(usb["\"COM3\""],
              std::make_pair(std::string("\"0403:6001\""), std::string("\"A600XYZ\"")));
    EXPECT_EQ(usb["\"COM10\""], std::make_pair(std::string("\"2341:0043\""),
                                               std::string("\"85736323838351F0E1A1\"")));
    EXPECT_EQ(usb["\"COM255\""], std::make_pair(std::string("\"1a86:7523\""), std::string("null")));

    const CCliRun write = RunCli(WriteArgs("COM3", {"-q"}));
    ASSERT_EQ(write.nExit, CLI_DONE) << write.strErr;
    const std::vector<std::string> rows = m_record.Rows();
    ASSERT_EQ(rows.size(), 1u);
    // ...,serial,adapter_serial,schema
    EXPECT_NE(rows[0].find(",,A600XYZ,2"), std::string::npos) << rows[0];
}

// chipwright.conf in a settings folder (%APPDATA%) of the test's own.
class CTempSettings
{
public:
    CTempSettings() : m_env("APPDATA", m_dir.Path())
    {
        std::filesystem::create_directory(m_dir.Path() + "\\Chipwright");
    }
    void Write(const std::string& strText) { std::ofstream(File(), std::ios::binary) << strText; }
    std::string File() const { return m_dir.Path() + "\\Chipwright\\chipwright.conf"; }

private:
    CTempDir m_dir;
    CScopedEnv m_env;
};

std::string FindingOf(const std::string& strOut, const std::string& strPort)
{
    std::istringstream lines(strOut);
    for (std::string strLine; std::getline(lines, strLine);)
        if (JsonField(strLine, "check") == "\"ports\"" &&
            JsonField(strLine, "port") == "\"" + strPort + "\"")
            return strLine;
    return std::string();
}

// A silent port: list and the doctor tell it from one that answers and name the line that keeps
// the search off it; with the line in chipwright.conf nothing opens it, nor sends it a byte.
TEST_F(CliWine, ExcludeLinesKeepEveryOpenOffASilentPort)
{
    if (SimLogPath(6).empty())
        GTEST_SKIP() << "COM6 has no simulator: run scripts/test-windows.sh";
    CSerialCommEntries entries({3, 6});
    ASSERT_TRUE(entries.Ok());
    CTempSettings settings;

    CCliRun list = RunCli({"list", "--json"});
    EXPECT_EQ(list.nExit, CLI_DONE) << list.strErr;
    ASSERT_EQ(list.Lines().size(), 2u) << list.strOut;
    EXPECT_EQ(JsonField(list.Lines()[0], "port"), "\"COM3\"");
    EXPECT_EQ(JsonField(list.Lines()[0], "answered"), "true");
    EXPECT_EQ(JsonField(list.Lines()[0], "programmer_id"), "\"0012 0034\"");
    EXPECT_EQ(JsonField(list.Lines()[0], "suggest"), "(absent)");
    EXPECT_EQ(JsonField(list.Lines()[1], "port"), "\"COM6\"");
    EXPECT_EQ(JsonField(list.Lines()[1], "searched"), "true");
    EXPECT_EQ(JsonField(list.Lines()[1], "answered"), "false");
    EXPECT_EQ(JsonField(list.Lines()[1], "suggest"), "\"exclude = COM6\"");
    EXPECT_NE(JsonField(list.Lines()[1], "suggest_file").find("chipwright.conf"),
              std::string::npos);
    list = RunCli({"list"});
    EXPECT_NE(list.strOut.find("COM3\t\\Device\\Serial3\tsearched\tanswers 0012 0034\n"),
              std::string::npos)
        << list.strOut;
    EXPECT_NE(list.strOut.find("COM6\t\\Device\\Serial6\tsearched\tsilent: no programmer "
                               "answers; to keep the search off it, add \"exclude = COM6\" to "),
              std::string::npos)
        << list.strOut;

    CDoctorContext context;
    CTempDir data;
    data.Write("data.txt", "Good 100 4 2 5 3 2011\n");
    context.strDataFolder = data.Path();
    CTempDir out;
    auto doctor = [&]
    {
        CCliIo io;
        io.pOut = std::fopen((out.Path() + "/out").c_str(), "w+b");
        io.pErr = std::fopen((out.Path() + "/err").c_str(), "w+b");
        CliDoctor({"--json"}, io, context);
        std::fclose(io.pOut);
        std::fclose(io.pErr);
        return ReadWholeFile(out.Path() + "/out");
    };
    std::string strDoctor = doctor();
    EXPECT_EQ(JsonField(FindingOf(strDoctor, "COM3"), "level"), "\"OK\"") << strDoctor;
    const std::string strSilent = FindingOf(strDoctor, "COM6");
    EXPECT_EQ(JsonField(strSilent, "level"), "\"WARN\"") << strDoctor;
    EXPECT_NE(strSilent.find("exclude = COM6"), std::string::npos) << strSilent;

    // Names in any case, apart by commas; the line's other names need not exist.
    settings.Write("# ports that never answer\r\nexclude = com6, COM7\r\n");
    const size_t nLog = SimLogEnd(6);
    list = RunCli({"list", "--json"});
    ASSERT_EQ(list.Lines().size(), 2u) << list.strOut;
    EXPECT_EQ(JsonField(list.Lines()[1], "searched"), "false");
    EXPECT_EQ(JsonField(list.Lines()[1], "reason"),
              "\"excluded by chipwright.conf line 2 (com6, COM7)\"");
    EXPECT_EQ(JsonField(list.Lines()[1], "answered"), "(absent)");
    strDoctor = doctor();
    EXPECT_EQ(JsonField(FindingOf(strDoctor, "COM6"), "level"), "\"OK\"") << strDoctor;

    const CCliRun ping = RunCli({"ping", "COM6"});
    EXPECT_EQ(ping.nExit, CLI_FAILED);
    // ERROR_FILE_NOT_FOUND, in the system's words (wine's: "File not found.").
    EXPECT_NE(ping.strErr.find("cannot open COM6: "), std::string::npos) << ping.strErr;
    EXPECT_EQ(ping.strErr.find("no programmer answers"), std::string::npos) << ping.strErr;
    const CCliRun write = RunCli(WriteArgs("COM6", {"--json"}));
    EXPECT_EQ(write.nExit, CLI_FAILED);
    EXPECT_EQ(JsonField(write.strOut, "outcome"), "\"Error SetType!\"");
    // The dialog's search, port by port as it goes, passes it over and finds COM3.
    CDevice device;
    unsigned short a = 0, b = 0;
    EXPECT_FALSE(ConnectProgrammer(device, 6, a, b));
    EXPECT_TRUE(ConnectProgrammer(device, 3, a, b));
    device.ClosePort();
    EXPECT_EQ(RequestsSince(SimLogPath(6), nLog), std::vector<std::string>{});

    // A line that names anything else is reported and keeps nothing out.
    settings.Write("exclude = COM6, Bluetooth\n");
    testing::internal::CaptureStderr();
    list = RunCli({"list", "--json"});
    const std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_NE((list.strErr + strErr)
                  .find("chipwright.conf:1: line ignored: exclude = COM6, "
                        "Bluetooth"),
              std::string::npos)
        << list.strErr << strErr;
    ASSERT_EQ(list.Lines().size(), 2u) << list.strOut;
    EXPECT_EQ(JsonField(list.Lines()[1], "searched"), "true");

    // A misspelt key keeps nothing out either; the doctor names it with its line and the key meant.
    settings.Write("station = Bench 7\rexlcude = COM6\r");
    strDoctor = doctor();
    EXPECT_NE(strDoctor.find("chipwright.conf:2: unknown key exlcude"), std::string::npos)
        << strDoctor;
    EXPECT_NE(strDoctor.find("did you mean exclude?"), std::string::npos) << strDoctor;
    EXPECT_EQ(JsonField(FindingOf(strDoctor, "COM6"), "level"), "\"WARN\"") << strDoctor;

    // A chipwright.conf that is there but cannot be read (a folder in its place) may hold the
    // lines that keep the tool off a port: no port is searched until it can be read.
    std::filesystem::remove(settings.File());
    std::filesystem::create_directory(settings.File());
    list = RunCli({"list", "--json"});
    ASSERT_EQ(list.Lines().size(), 2u) << list.strOut;
    for (const std::string& strLine : list.Lines())
    {
        EXPECT_EQ(JsonField(strLine, "searched"), "false") << strLine;
        EXPECT_NE(JsonField(strLine, "reason").find("no port is searched until it can be read"),
                  std::string::npos)
            << strLine;
    }
    std::filesystem::remove(settings.File());
}

// The help of Windows says what holds on Windows: none of Linux's port map, files or signals.
TEST(CliWineHelp, TheHelpSaysOnlyWhatHoldsOnWindows)
{
    std::vector<std::string> texts = {RunCli({"--help"}).strOut};
    for (const char* pszCommand : {"list", "ping", "write", "report", "doctor"})
        texts.push_back(RunCli({pszCommand, "--help"}).strOut);
    for (std::string& strText : texts)
    {
        strText = Flat(strText);
        for (const char* pszLinux : {"ports.conf", "SIGTERM", "SIGINT", "/dev/", "udev",
                                     "ModemManager", "brltty", "ftdi_sio", "on Linux"})
            EXPECT_EQ(strText.find(pszLinux), std::string::npos)
                << pszLinux << " in " << strText.substr(0, 60);
    }
    EXPECT_NE(texts[1].find("the COM ports the system knows"), std::string::npos) << texts[1];
    EXPECT_NE(texts[3].find("Ctrl+C, Ctrl+Break or closing the console stops every unit"),
              std::string::npos)
        << texts[3];
    EXPECT_NE(texts[5].find("prints OK, INFO, WARN or FAIL"), std::string::npos) << texts[5];
    EXPECT_NE(texts[5].find("Ftd2xx.dll"), std::string::npos) << texts[5];
}

// The program itself: its exit statuses through the system's process calls.
int RunProgram(const std::string& strArgs)
{
    std::string strCommand = std::string("chipwright-cli.exe ") + strArgs;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(CHIPWRIGHT_CLI, &strCommand[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD dwExit = 0;
    GetExitCodeProcess(process.hProcess, &dwExit);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(dwExit);
}

TEST_F(CliWine, ExitStatusesOfTheProgram)
{
    EXPECT_EQ(RunProgram("ping COM3"), 0);
    EXPECT_EQ(RunProgram("ping COM200"), 1);
    EXPECT_EQ(RunProgram("ping"), 2);
    EXPECT_EQ(RunProgram("--help"), 0);
}
} // namespace
