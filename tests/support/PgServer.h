// The tests' PostgreSQL server (tests/support/PgServer.sh, started by a CTest fixture or by a
// test for itself): a database of its own for each test, and queries that count.
#pragma once

#include <string>

class CTestPgServer
{
public:
    // The fixture's server: the name file CHIPWRIGHT_TEST_PG names.
    CTestPgServer();
    // A server of the test's own, started in a fresh folder and stopped with the object.
    explicit CTestPgServer(const std::string& strNameFile);
    ~CTestPgServer();
    CTestPgServer(const CTestPgServer&) = delete;
    CTestPgServer& operator=(const CTestPgServer&) = delete;

    // Empty when the server runs; else why not (the binaries missing: a test skips then).
    const std::string& Missing() const { return m_strMissing; }
    // A new empty database, dropped first if a test before left it: its connection text.
    std::string NewDatabase(const std::string& strName);
    // The server stopped at once (pg_ctl stop -m fast) and started again; own servers only.
    bool StopFast();
    bool Restart();

    // The first column of the first row of a query, as text; "ERROR: ..." when it failed.
    static std::string Value(const std::string& strConn, const std::string& strSql);

private:
    bool Script(const char* pszCommand);
    std::string m_strNameFile;
    std::string m_strConn;
    std::string m_strMissing;
    bool m_bOwn = false;
};
