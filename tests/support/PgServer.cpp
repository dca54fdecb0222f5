// The tests' PostgreSQL server: the fixture's or a test's own, through PgServer.sh and libpq.
#include "tests/support/PgServer.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// Line ends at the end are stripped so that the text can serve as a connection string or a
// message; a file that cannot be read gives an empty string.
std::string FileText(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string str = text.str();
    while (!str.empty() && (str.back() == '\n' || str.back() == '\r'))
        str.pop_back();
    return str;
}

// Each call opens a connection of its own and sends one statement outside a transaction block, as
// CREATE DATABASE and DROP DATABASE require. strError is written only on failure.
bool Exec(const std::string& strConn, const std::string& strSql, std::string& strError)
{
    PGconn* pConn = PQconnectdb(strConn.c_str());
    if (PQstatus(pConn) != CONNECTION_OK)
    {
        strError = PQerrorMessage(pConn);
        // libpq wants a failed connection finished too; its message belongs to the connection, so
        // it is copied first.
        PQfinish(pConn);
        return false;
    }
    PGresult* pResult = PQexec(pConn, strSql.c_str());
    const bool bOk =
        PQresultStatus(pResult) == PGRES_COMMAND_OK || PQresultStatus(pResult) == PGRES_TUPLES_OK;
    if (!bOk)
        strError = PQresultErrorMessage(pResult);
    PQclear(pResult);
    PQfinish(pConn);
    return bOk;
}
} // namespace

CTestPgServer::CTestPgServer()
{
    const char* pszFile = std::getenv("CHIPWRIGHT_TEST_PG");
    if (!pszFile)
    {
        m_strMissing = "CHIPWRIGHT_TEST_PG names no server (run the test through ctest)";
        return;
    }
    m_strNameFile = pszFile;
    std::ifstream skip(m_strNameFile + ".skip");
    if (skip)
    {
        m_strMissing = FileText(m_strNameFile + ".skip");
        return;
    }
    m_strConn = FileText(m_strNameFile + ".conn");
    if (m_strConn.empty())
        m_strMissing = "the fixture's server did not start (" + m_strNameFile + ")";
}

CTestPgServer::CTestPgServer(const std::string& strNameFile)
    : m_strNameFile(strNameFile), m_bOwn(true)
{
    // A failed start still leaves a complete object, so the destructor runs "stop" all the same.
    if (!Script("start"))
    {
        m_strMissing = "PgServer.sh start failed";
        return;
    }
    std::ifstream skip(m_strNameFile + ".skip");
    if (skip)
        m_strMissing = FileText(m_strNameFile + ".skip");
    else
        m_strConn = FileText(m_strNameFile + ".conn");
}

CTestPgServer::~CTestPgServer()
{
    if (m_bOwn)
        Script("stop");
}

bool CTestPgServer::Script(const char* pszCommand)
{
    const std::string strCommand =
        std::string("'") + CHIPWRIGHT_PG_SERVER + "' " + pszCommand + " '" + m_strNameFile + "'";
    return std::system(strCommand.c_str()) == 0;
}

bool CTestPgServer::StopFast()
{
    // The own-server test comes first, so the fixture's server, which other tests may share, is
    // never stopped from here.
    return m_bOwn && Script("stop-fast");
}

bool CTestPgServer::Restart()
{
    return m_bOwn && Script("restart");
}

std::string CTestPgServer::NewDatabase(const std::string& strTestName)
{
    // The server folds unquoted names to lower case.
    std::string strName;
    // A dbname in a connection string is not folded: for "RunStore" the server creates runstore,
    // and only the lowered name finds it again.
    for (char c : strTestName)
        strName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string strError;
    // FORCE ends sessions still open on the old database. The result is not checked, because a
    // database left standing makes the CREATE below fail.
    Exec(m_strConn, "DROP DATABASE IF EXISTS " + strName + " WITH (FORCE)", strError);
    if (!Exec(m_strConn, "CREATE DATABASE " + strName, strError))
        return "";
    // Everything from "dbname=" on is replaced, so that setting must come last: "port=5433
    // dbname=postgres" becomes "port=5433 dbname=runstore".
    const size_t nAt = m_strConn.find("dbname=");
    return m_strConn.substr(0, nAt) + "dbname=" + strName;
}

// No row and an SQL NULL both give an empty string; a statement that returns no result set, such
// as a plain INSERT, gives "ERROR: " though it ran.
std::string CTestPgServer::Value(const std::string& strConn, const std::string& strSql)
{
    PGconn* pConn = PQconnectdb(strConn.c_str());
    std::string str;
    if (PQstatus(pConn) != CONNECTION_OK)
        str = std::string("ERROR: ") + PQerrorMessage(pConn);
    else
    {
        PGresult* pResult = PQexec(pConn, strSql.c_str());
        if (PQresultStatus(pResult) != PGRES_TUPLES_OK)
            str = std::string("ERROR: ") + PQresultErrorMessage(pResult);
        else if (PQntuples(pResult) > 0)
            str = PQgetvalue(pResult, 0, 0);
        PQclear(pResult);
    }
    PQfinish(pConn);
    return str;
}
