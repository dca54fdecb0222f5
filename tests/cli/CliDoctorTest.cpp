// chipwright-cli doctor against fixture trees: each check's finding, its fix and the exit status;
// nothing of the machine itself is looked at.
#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace kqplatform;

namespace
{
struct SFinding
{
    std::string strLevel;
    std::string strMessage;
    std::string strFix;
};

class CliDoctorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeUsbTty(m_root, "ttyUSB0", "0403", "6001", "A600XYZ", "ftdi_sio",
                               "usb-FTDI_FT232R_A600XYZ-if00-port0"));
        ASSERT_TRUE(MakeUsbTty(m_root, "ttyUSB1", "1a86", "7523", "", "ch341", ""));
        for (const char* pszNode : {"dev/ttyUSB0", "dev/ttyUSB1"})
            ASSERT_EQ(chmod((m_root.Path() + "/" + pszNode).c_str(), 0660), 0);
        struct stat st;
        ASSERT_EQ(stat((m_root.Path() + "/dev/ttyUSB0").c_str(), &st), 0);
        m_nGid = st.st_gid;
        ASSERT_TRUE(WriteTree(m_root, "etc/group",
                              "root:x:0:\ndialout:x:" + std::to_string(m_nGid) + ":carol,alice\n"));
        ASSERT_TRUE(WriteTree(m_root, "proc/1/comm", "systemd\n"));
        ASSERT_TRUE(m_conf.Write("auto = on\n"));
        m_context.strRoot = m_root.Path();
        m_context.nUid = 4242; // not the owner of the fixture's files
        m_context.strUser = "alice";
        m_context.strD2xxLibrary = "libchipwright-no-such-d2xx.so";
        m_context.strDataFolder = m_data.Path();
        m_data.Write("data.txt", "Good 100 4 2 5 3 2011\n");
    }

    // Runs doctor --json; the findings by "check port", several of one key joined.
    std::map<std::string, std::vector<SFinding>> Run(int& nExit)
    {
        CCliIo io;
        io.pOut = std::tmpfile();
        io.pErr = std::tmpfile();
        nExit = CliDoctor({"--json"}, io, m_context);
        std::rewind(io.pOut);
        std::map<std::string, std::vector<SFinding>> findings;
        char szLine[4096];
        while (std::fgets(szLine, sizeof szLine, io.pOut))
        {
            const std::string strLine = szLine;
            const std::string strPort = JsonField(strLine, "port");
            const std::string strKey =
                JsonField(strLine, "check") + (strPort == "(absent)" ? "" : " " + strPort);
            findings[strKey].push_back({JsonField(strLine, "level"), JsonField(strLine, "message"),
                                        JsonField(strLine, "fix")});
        }
        std::fclose(io.pOut);
        std::fclose(io.pErr);
        return findings;
    }

    CTempDir m_root;
    CTempDir m_data;
    CTempPortsConf m_conf;
    CDoctorContext m_context;
    gid_t m_nGid = 0;
};

#define EXPECT_FINDING(findings, key, level, text)                                                 \
    do                                                                                             \
    {                                                                                              \
        ASSERT_EQ((findings).count(key), 1u) << key;                                               \
        const SFinding& f_ = (findings).at(key).front();                                           \
        EXPECT_EQ(f_.strLevel, "\"" level "\"") << key << ": " << f_.strMessage;                   \
        EXPECT_NE((f_.strMessage + " " + f_.strFix).find(text), std::string::npos)                 \
            << key << ": " << f_.strMessage << " / " << f_.strFix;                                 \
    } while (0)

TEST_F(CliDoctorTest, AccessFollowsGroupMembershipAndTheSession)
{
    const struct
    {
        const char* pszUser;
        bool bInSession;
        const char* pszLevel;
        const char* pszText;
    } cases[] = {
        {"alice", false, "FAIL", "log out and in again"},
        {"bob", false, "FAIL", "sudo usermod -aG dialout bob, then log out and in again"},
        {"bob", true, "OK", "you may open it"},
    };
    for (const auto& c : cases)
    {
        m_context.strUser = c.pszUser;
        m_context.groups = c.bInSession ? std::vector<gid_t>{m_nGid} : std::vector<gid_t>{};
        int nExit = -1;
        const auto findings = Run(nExit);
        ASSERT_EQ(findings.count("\"access\" \"COM33\""), 1u);
        const SFinding& finding = findings.at("\"access\" \"COM33\"").front();
        EXPECT_EQ(finding.strLevel, std::string("\"") + c.pszLevel + "\"") << c.pszUser;
        EXPECT_NE((finding.strMessage + finding.strFix).find(c.pszText), std::string::npos)
            << finding.strMessage << " / " << finding.strFix;
        EXPECT_EQ(nExit, c.bInSession ? CLI_DONE : CLI_FAILED);
    }
    // A node its group cannot use: membership would not help, and a chmod would not last; a
    // udev rule gives the adapter a group to join for good.
    ASSERT_EQ(chmod((m_root.Path() + "/dev/ttyUSB1").c_str(), 0600), 0);
    int nExit = -1;
    auto findings = Run(nExit);
    EXPECT_FINDING(findings, "\"access\" \"COM34\"", "FAIL",
                   "ATTRS{idVendor}==\\\"1a86\\\", ATTRS{idProduct}==\\\"7523\\\", "
                   "GROUP=\\\"dialout\\\", MODE=\\\"0660\\\"");
    EXPECT_EQ(findings.at("\"access\" \"COM34\"").front().strFix.find("chmod"), std::string::npos);

    // A node of group root: nobody is to join root, so the advice is the same rule.
    ASSERT_TRUE(WriteTree(m_root, "etc/group", "root:x:" + std::to_string(m_nGid) + ":\n"));
    ASSERT_EQ(chmod((m_root.Path() + "/dev/ttyUSB1").c_str(), 0660), 0);
    m_context.groups = {};
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"access\" \"COM34\"", "FAIL",
                   "group root, which no user is to join");
    EXPECT_EQ(findings.at("\"access\" \"COM34\"").front().strFix.find("usermod -aG root"),
              std::string::npos);
    EXPECT_FINDING(findings, "\"access\" \"COM34\"", "FAIL", "GROUP=\\\"dialout\\\"");
}

TEST_F(CliDoctorTest, ModemManagerBrlttyPortsConfAndTheFtdiDriver)
{
    m_context.groups = {m_nGid};
    ASSERT_TRUE(WriteTree(m_root, "proc/812/comm", "ModemManager\n"));
    ASSERT_TRUE(WriteTree(m_root, "etc/udev/rules.d/99-mm.rules",
                          "# ENV{ID_MM_DEVICE_IGNORE}=\"1\" for 1a86 7523 once\n"
                          "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                          "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"));
    ASSERT_TRUE(WriteTree(m_root, "usr/bin/brltty", ""));
    ASSERT_TRUE(WriteTree(m_root, "usr/lib/udev/rules.d/85-brltty.rules",
                          "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\"\n"));
    ASSERT_TRUE(m_conf.Write("COM5 = " + m_root.Path() + "/dev/ttyUSB0\nexclude ttyS*\n"));
    int nExit = -1;
    auto findings = Run(nExit);
    EXPECT_EQ(nExit, CLI_FAILED);
    // COM5 names ttyUSB0, so the automatic series leaves COM33 out.
    EXPECT_EQ(findings.count("\"modemmanager\" \"COM33\""), 0u);
    EXPECT_EQ(findings.count("\"access\" \"COM33\""), 0u);
    EXPECT_FINDING(findings, "\"modemmanager\" \"COM34\"", "WARN",
                   "ATTRS{idVendor}==\\\"1a86\\\", ATTRS{idProduct}==\\\"7523\\\", "
                   "ENV{ID_MM_DEVICE_IGNORE}=\\\"1\\\"");
    EXPECT_FINDING(findings, "\"brltty\" \"COM34\"", "FAIL", "sudo apt-get remove brltty");
    EXPECT_FINDING(findings, "\"ports.conf\"", "WARN", "ports.conf:2: line ignored: exclude ttyS*");
    EXPECT_FINDING(findings, "\"ftdi_sio\" \"COM33\"", "OK", "sudo rmmod ftdi_sio");
    EXPECT_FINDING(findings, "\"d2xx\"", "WARN", "sudo ldconfig");
    // An entry of ports.conf is a candidate too, also with the adapter's ids behind it.
    EXPECT_FINDING(findings, "\"access\" \"COM5\"", "OK", "you may open it");
    EXPECT_FINDING(findings, "\"modemmanager\" \"COM5\"", "OK", "ignores COM5");

    // Masked rules, and a D2XX library that loads.
    ASSERT_TRUE(MakeTree(m_root, "etc/udev/rules.d"));
    std::filesystem::create_symlink("/dev/null",
                                    m_root.Path() + "/etc/udev/rules.d/85-brltty.rules");
    m_context.strD2xxLibrary = "libc.so.6";
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"brltty\"", "OK", "without USB serial rules");
    EXPECT_FINDING(findings, "\"d2xx\"", "OK", "loads");
}

TEST_F(CliDoctorTest, DataRowsThatWouldWriteSomethingElseWithTheirLineNumbers)
{
    m_context.groups = {m_nGid};
    m_data.Write("data.txt", "; name code release screens day month year\n" // 1
                             "Good 100 4 2 5 3 2011\n"                      // 2
                             "TooBig 16384 4 2 5 3 2011\n"                  // 3
                             "Release5 100 5\n"                             // 4: keeps the rest
                             "\n"                                           // 5
                             "NoScreen 100 4 0\n"                           // 6
                             "April31 100 4 2 31 4 2020\n"                  // 7
                             "Leap 100 4 2 29 2 2024\n"                     // 8
                             "Negative -1 4 2 29 2 2024\n");                // 9
    int nExit = -1;
    auto findings = Run(nExit);
    EXPECT_EQ(nExit, CLI_FAILED);
    std::string strMessages;
    for (const SFinding& finding : findings["\"data\""])
        strMessages += finding.strLevel + " " + finding.strMessage + "\n";
    EXPECT_EQ(strMessages,
              "\"FAIL\" \"data.txt:3: TooBig: code 16384 is outside 0 to 16383: its bits 14 and 15 "
              "override the release and screens choice\"\n"
              "\"FAIL\" \"data.txt:4: Release5: release 5 has no button (3 or 4)\"\n"
              "\"FAIL\" \"data.txt:6: NoScreen: screens 0 has no button (1 or 2)\"\n"
              "\"FAIL\" \"data.txt:7: April31: day 31, month 4, year 2020 is not a date\"\n"
              "\"FAIL\" \"data.txt:9: Negative: code -1 is outside 0 to 16383: its bits 14 and 15 "
              "override the release and screens choice\"\n");

    m_data.Write("data.txt", "Good 100 4 2 5 3 2011\nLeap 100 4 2 29 2 2024\n");
    findings = Run(nExit);
    EXPECT_EQ(nExit, CLI_DONE);
    EXPECT_FINDING(findings, "\"data\"", "OK", "2 rows");
    std::filesystem::remove(m_data.Path() + "/data.txt");
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"data\"", "WARN", "empty list");
}
// A port another program holds names the holder, apart from access; Chipwright's udev rule is
// suggested where it is missing; a data.txt or a ports.conf line that cannot be taken says why.
TEST_F(CliDoctorTest, HoldersTheUdevRuleAndInputThatCannotBeTaken)
{
    m_context.groups = {m_nGid};
    ASSERT_TRUE(WriteTree(m_root, "proc/4321/comm", "minicom\n") &&
                MakeTree(m_root, "proc/4321/fd"));
    std::filesystem::create_symlink(m_root.Path() + "/dev/ttyUSB0",
                                    m_root.Path() + "/proc/4321/fd/5");
    std::filesystem::create_symlink("/dev/null", m_root.Path() + "/proc/4321/fd/0");
    ASSERT_TRUE(m_conf.Write("COM5 = /dev/console\n"));
    std::filesystem::remove(m_data.Path() + "/data.txt");
    ASSERT_EQ(mkfifo((m_data.Path() + "/data.txt").c_str(), 0600), 0);
    int nExit = -1;
    auto findings = Run(nExit);
    EXPECT_EQ(nExit, CLI_FAILED);
    // Open without a lock: the search still opens it, so it is no warning.
    EXPECT_FINDING(findings, "\"in-use\" \"COM33\"", "OK",
                   "also open in PID 4321 (minicom), without a lock");
    EXPECT_EQ(findings.count("\"in-use\" \"COM34\""), 0u);
    EXPECT_FINDING(findings, "\"access\" \"COM33\"", "OK", "you may open it");
    EXPECT_FINDING(findings, "\"udev\"", "WARN", "/usr/lib/udev/rules.d/70-chipwright.rules");
    EXPECT_FINDING(findings, "\"udev\"", "WARN",
                   "sudo install -m 644 res/linux/70-chipwright.rules /etc/udev/rules.d/");
    EXPECT_FINDING(findings, "\"ports.conf\"", "WARN",
                   "line skipped: COM5 = /dev/console: the system console is no free port");
    EXPECT_EQ(findings.count("\"access\" \"COM5\""), 0u);
    EXPECT_FINDING(findings, "\"data\"", "FAIL", "data.txt: not a regular file (a FIFO)");

    // Without the right, the rule is one of the fixes; with the rule in place it is no more.
    m_context.groups = {};
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"access\" \"COM33\"", "FAIL", "or install Chipwright's udev rule");
    // The rule names FTDI's chips only: for the CH340 it is no fix.
    EXPECT_EQ(findings.at("\"access\" \"COM34\"").front().strFix.find("udev"), std::string::npos);
    // Installed where udev does not run (a container, a chroot), the rule applies to nothing.
    ASSERT_TRUE(WriteTree(m_root, "usr/lib/udev/rules.d/70-chipwright.rules", "# rule\n"));
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"udev\"", "WARN", "udev does not run here");
    EXPECT_FINDING(findings, "\"access\" \"COM33\"", "FAIL", "or install Chipwright's udev rule");
    ASSERT_TRUE(WriteTree(m_root, "run/udev/control", ""));
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"udev\"", "OK", "in effect");
    EXPECT_EQ(findings.at("\"access\" \"COM33\"").front().strFix.find("udev"), std::string::npos);
}

// A lock on the node (flock or fcntl, as the kernel lists them) keeps the search out: then the
// holder is a warning; a lock with no holder in sight still is.
TEST_F(CliDoctorTest, OnlyALockedPortIsInUse)
{
    m_context.groups = {m_nGid};
    struct stat st;
    ASSERT_EQ(stat((m_root.Path() + "/dev/ttyUSB0").c_str(), &st), 0);
    char szFile[64];
    std::snprintf(szFile, sizeof szFile, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    ASSERT_TRUE(WriteTree(m_root, "proc/locks",
                          "1: POSIX  ADVISORY  WRITE 77 00:00:1 0 EOF\n"
                          "2: FLOCK  ADVISORY  WRITE 4321 " +
                              std::string(szFile) + " 0 EOF\n"));
    int nExit = -1;
    auto findings = Run(nExit);
    EXPECT_FINDING(findings, "\"in-use\" \"COM33\"", "WARN",
                   "in use by another program, which locks it");
    EXPECT_EQ(findings.count("\"in-use\" \"COM34\""), 0u);
    ASSERT_TRUE(WriteTree(m_root, "proc/4321/comm", "minicom\n") &&
                MakeTree(m_root, "proc/4321/fd"));
    std::filesystem::create_symlink(m_root.Path() + "/dev/ttyUSB0",
                                    m_root.Path() + "/proc/4321/fd/5");
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"in-use\" \"COM33\"", "WARN",
                   "in use by PID 4321 (minicom), which locks it: the search and chipwright-cli "
                   "cannot open it");
}

// For the running user the kernel judges access, as it would judge the open.
TEST_F(CliDoctorTest, TheRunningUserIsJudgedByTheKernel)
{
    static_cast<CDoctorSubject&>(m_context) = DoctorRunningSubject();
    m_context.strRoot = m_root.Path();
    EXPECT_TRUE(m_context.bRunning);
    EXPECT_EQ(m_context.nUid, geteuid());
    for (const mode_t nMode : {mode_t{0600}, mode_t{0000}})
    {
        ASSERT_EQ(chmod((m_root.Path() + "/dev/ttyUSB1").c_str(), nMode), 0);
        const bool bMay = access((m_root.Path() + "/dev/ttyUSB1").c_str(), R_OK | W_OK) == 0;
        int nExit = -1;
        const auto findings = Run(nExit);
        ASSERT_EQ(findings.count("\"access\" \"COM34\""), 1u);
        EXPECT_EQ(findings.at("\"access\" \"COM34\"").front().strLevel,
                  bMay ? "\"OK\"" : "\"FAIL\"")
            << nMode;
    }
}

// An access control list that grants the user the device counts as the kernel counts it, though
// the mode bits and the groups give nothing: the desktop's uaccess grants seats their devices so.
// Needs root, to become another user in a child, and a file system with ACLs.
TEST_F(CliDoctorTest, AnAclThatGrantsTheDeviceCountsAsAccess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to judge another user";
    const uid_t nNobody = 65534;
    const std::string strNode = m_root.Path() + "/dev/ttyUSB1";
    ASSERT_EQ(chmod(strNode.c_str(), 0600), 0);
    // The extended attribute's form of "u::rw-,u:nobody:rw-,g::---,m::rw-,o::---".
    struct SEntry
    {
        uint16_t nTag, nPerm;
        uint32_t nId;
    };
    struct
    {
        uint32_t nVersion = 2;
        SEntry entries[5] = {
            {0x01, 6, ~0u}, {0x02, 6, nNobody}, {0x04, 0, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
    } acl;
    if (setxattr(strNode.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) != 0)
        GTEST_SKIP() << "no ACLs on this file system: " << std::strerror(errno);
    // The way down to the node is open to everybody, as /dev is.
    for (std::filesystem::path dir = strNode; dir.has_parent_path() && dir != dir.root_path();)
    {
        dir = dir.parent_path();
        if (dir.string().size() < m_root.Path().size())
            break;
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    }

    // The level of COM34's access finding for nobody, judged in a child that becomes nobody;
    // its exit status carries the answer.
    auto levelForNobody = [&]() -> std::string
    {
        const pid_t nChild = fork();
        if (nChild == 0)
        {
            if (setgroups(0, nullptr) != 0 || setgid(nNobody) != 0 || setuid(nNobody) != 0)
                _exit(3);
            static_cast<CDoctorSubject&>(m_context) = DoctorRunningSubject();
            m_context.strRoot = m_root.Path();
            int nExit = -1;
            const auto findings = Run(nExit);
            const auto it = findings.find("\"access\" \"COM34\"");
            if (it == findings.end())
                _exit(4);
            const std::string& strLevel = it->second.front().strLevel;
            _exit(strLevel == "\"OK\"" ? 0 : strLevel == "\"FAIL\"" ? 1 : 2);
        }
        int nStatus = 0;
        if (nChild < 0 || waitpid(nChild, &nStatus, 0) != nChild || !WIFEXITED(nStatus))
            return "no child";
        static const char* const s_answers[] = {"OK", "FAIL", "another level",
                                                "could not become nobody", "no finding"};
        const int nAnswer = WEXITSTATUS(nStatus);
        return nAnswer < 5 ? s_answers[nAnswer] : "exit " + std::to_string(nAnswer);
    };
    EXPECT_EQ(levelForNobody(), "OK");

    // Without the list's entry for nobody, the same child is refused.
    ASSERT_EQ(removexattr(strNode.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chmod(strNode.c_str(), 0600), 0);
    EXPECT_EQ(levelForNobody(), "FAIL");
}

// The package's udev rule, where the package puts it: ModemManager ignores the FTDI adapter by
// it, and the other adapter, which the rule leaves alone, is still told.
TEST_F(CliDoctorTest, ThePackagesUdevRuleHasModemManagerIgnoreTheFtdiAdapter)
{
    std::ifstream rule(CHIPWRIGHT_SOURCE_DIR "/res/linux/70-chipwright.rules");
    std::stringstream text;
    text << rule.rdbuf();
    ASSERT_NE(text.str().find("ID_MM_DEVICE_IGNORE"), std::string::npos);
    ASSERT_TRUE(WriteTree(m_root, "usr/lib/udev/rules.d/70-chipwright.rules", text.str()));
    ASSERT_TRUE(WriteTree(m_root, "proc/812/comm", "ModemManager\n"));
    int nExit = -1;
    const auto findings = Run(nExit);
    EXPECT_FINDING(findings, "\"modemmanager\" \"COM33\"", "OK", "ignores COM33 (0403:6001)");
    EXPECT_FINDING(findings, "\"modemmanager\" \"COM34\"", "WARN", "1a86:7523");
}
// A ports.conf or chipwright.conf that is there but cannot be read fails, with the reason, and
// the reader of ports.conf says so too; never is it taken for an absent one.
TEST_F(CliDoctorTest, ASettingsFileThatCannotBeReadFails)
{
    m_context.groups = {m_nGid};
    const std::string strFolder = m_conf.File().substr(0, m_conf.File().rfind('/'));
    const struct
    {
        const char* pszLabel;
        const char* pszReason;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"a link to nothing", "a symbolic link to nothing",
         [&](const std::string& strPath)
         { std::filesystem::create_symlink(strFolder + "/gone", strPath); }},
        {"a loop of links", "a loop of symbolic links",
         [&](const std::string& strPath)
         {
             std::filesystem::create_symlink(strPath + ".b", strPath);
             std::filesystem::create_symlink(strPath, strPath + ".b");
         }},
        {"a folder", "not a regular file (a folder)",
         [&](const std::string& strPath) { std::filesystem::create_directory(strPath); }},
    };
    for (const char* pszFile : {"ports.conf", "chipwright.conf"})
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE(std::string(pszFile) + " as " + kind.pszLabel);
            const std::string strPath = strFolder + "/" + pszFile;
            std::filesystem::remove(m_conf.File());
            kind.make(strPath);
            testing::internal::CaptureStderr();
            int nExit = -1;
            const auto findings = Run(nExit);
            const std::string strErr = testing::internal::GetCapturedStderr();
            EXPECT_EQ(nExit, CLI_FAILED);
            const std::string strCheck = std::string("\"") + pszFile + "\"";
            ASSERT_EQ(findings.count(strCheck), 1u);
            const SFinding& finding = findings.at(strCheck).front();
            EXPECT_EQ(finding.strLevel, "\"FAIL\"");
            EXPECT_NE(finding.strMessage.find(strPath), std::string::npos) << finding.strMessage;
            EXPECT_NE(finding.strMessage.find(kind.pszReason), std::string::npos)
                << finding.strMessage;
            if (std::string(pszFile) == "ports.conf")
            {
                EXPECT_NE(strErr.find(strPath + ": ignored: " + kind.pszReason), std::string::npos)
                    << strErr;
            }
            std::filesystem::remove_all(strPath);
            std::filesystem::remove(strPath + ".b");
        }
}

// Without the right to read them, both files fail for the user; judged in a child that becomes
// nobody. Needs root.
TEST_F(CliDoctorTest, ASettingsFileTheUserMayNotReadFails)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    const std::string strFolder = m_conf.File().substr(0, m_conf.File().rfind('/'));
    std::ofstream(strFolder + "/chipwright.conf") << "station = A\n";
    for (const std::string& strFile : {m_conf.File(), strFolder + "/chipwright.conf"})
        ASSERT_EQ(chmod(strFile.c_str(), 0600), 0);
    for (std::filesystem::path dir = strFolder; dir.string().size() > 4; dir = dir.parent_path())
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const pid_t nChild = fork();
    if (nChild == 0)
    {
        const uid_t nNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nNobody) != 0 || setuid(nNobody) != 0)
            _exit(3);
        int nExit = -1;
        const auto findings = Run(nExit);
        int nFailed = 0;
        for (const char* pszCheck : {"\"ports.conf\"", "\"chipwright.conf\""})
        {
            const auto it = findings.find(pszCheck);
            nFailed += it != findings.end() && it->second.front().strLevel == "\"FAIL\"" &&
                       it->second.front().strMessage.find("Permission denied") != std::string::npos;
        }
        _exit(nFailed == 2 && nExit == CLI_FAILED ? 0 : 1);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(nChild, &nStatus, 0), nChild);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "3: could not become nobody";
}

// Keys that nothing reads are named with their file and line, the key meant and the keys known;
// a key in another letter case is the key.
TEST_F(CliDoctorTest, UnknownKeysAreNamedWithTheKeyMeant)
{
    m_context.groups = {m_nGid};
    const std::string strFolder = m_conf.File().substr(0, m_conf.File().rfind('/'));
    std::ofstream(strFolder + "/chipwright.conf", std::ios::binary)
        << "Station = Bench 7\r"
           "serail = SN-1\r\n"
           "exlcude = COM5\n"
           "data-encoding windows-1252\n"
           "lot = L # ok\n";
    ASSERT_TRUE(m_conf.Write("AUTO = on\nexlcude = /dev/ttyS*\nCOM5 = /dev/null-x\n"));
    int nExit = -1;
    auto findings = Run(nExit);
    std::string strSaid;
    for (const char* pszCheck : {"\"chipwright.conf\"", "\"ports.conf\""})
        for (const SFinding& finding : findings[pszCheck])
            strSaid += finding.strLevel + " " + finding.strMessage + " | " + finding.strFix + "\n";
    const std::string strConf = strFolder + "/chipwright.conf";
    const std::string strKeys = "chipwright.conf takes data-encoding, record, station, operator, "
                                "lot, serial, sites, scan-start";
    EXPECT_EQ(strSaid,
              "\"WARN\" \"" + strConf +
                  ":2: unknown key serail: line ignored: serail = SN-1\" | \"" +
                  "did you mean serial? " + strKeys + "\"\n" + "\"WARN\" \"" + strConf +
                  ":3: unknown key exlcude: line ignored: exlcude = "
                  "COM5\" | \"did you mean exclude? " +
                  strKeys + "; exclude lines belong in ports.conf here\"\n" + "\"WARN\" \"" +
                  strConf + ":4: line ignored: data-encoding windows-1252\" | \"" +
                  "write it as key = value; " + strKeys + "\"\n" + "\"WARN\" \"" + m_conf.File() +
                  ":2: unknown key exlcude: line ignored: exlcude = "
                  "/dev/ttyS*\" | \"did you mean exclude? ports.conf takes COMn, auto, exclude, "
                  "probe\"\n");

    // Every line known: OK, as without the file.
    std::ofstream(strConf, std::ios::binary) << "STATION = Bench 7\n";
    ASSERT_TRUE(m_conf.Write("auto = on\n"));
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"chipwright.conf\"", "OK", "every line is taken");
    std::filesystem::remove(strConf);
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"chipwright.conf\"", "OK", "the settings are the defaults");
}
} // namespace

// Without an FTDI adapter a missing D2XX library is only worth knowing.
TEST_F(CliDoctorTest, AMissingD2xxLibraryWarnsOnlyWithAnFtdiAdapter)
{
    int nExit = -1;
    auto findings = Run(nExit);
    EXPECT_FINDING(findings, "\"d2xx\"", "WARN", "does not load");
    std::filesystem::remove_all(m_root.Path() + "/sys/bus/usb/devices/1-ttyUSB0");
    ASSERT_TRUE(WriteTree(m_root, "sys/devices/pci0000:00/usb1/1-ttyUSB0/idVendor", "10c4\n"));
    findings = Run(nExit);
    EXPECT_FINDING(findings, "\"d2xx\"", "INFO", "no FTDI adapter is connected");
}

// The working folder is named by its path, so the operator sees where the dialog looks.
TEST_F(CliDoctorTest, TheDataFindingNamesTheWorkingFolder)
{
    char szBefore[4096];
    ASSERT_TRUE(getcwd(szBefore, sizeof szBefore));
    ASSERT_EQ(chdir(m_data.Path().c_str()), 0);
    std::filesystem::remove(m_data.Path() + "/data.txt");
    m_context.strDataFolder = ".";
    int nExit = -1;
    const auto findings = Run(nExit);
    ASSERT_EQ(chdir(szBefore), 0);
    EXPECT_FINDING(findings, "\"data\"", "WARN", "no " + m_data.Path() + "/data.txt");
}
