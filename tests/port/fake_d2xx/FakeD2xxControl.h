// The tests' handle on the fake D2XX library: found by the same search as the port's, then
// scripted.
#pragma once

#include "platform/WinModule.h"
#include "tests/port/fake_d2xx/FakeD2xx.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace kqplatform;

#ifdef _WIN32
#define FAKE_D2XX_FILE "Ftd2xx.dll"
#else
#define FAKE_D2XX_FILE "libftd2xx.so"
#endif

// Load must have returned true before any other method is called, as they go through its function
// pointers unchecked. The scripted state lives in the library, so a port that loads the same one
// in this process sees it.
class CFakeD2xx
{
public:
    CFakeD2xx() = default;
    ~CFakeD2xx()
    {
        if (m_hLibrary)
            FreeLibrary(m_hLibrary);
    }
    // The object owns one reference to the library; a copy would release it a second time.
    CFakeD2xx(const CFakeD2xx&) = delete;
    CFakeD2xx& operator=(const CFakeD2xx&) = delete;

    // False unless the library that the search finds is this fake, so a test never drives a
    // real D2XX library.
    bool Load()
    {
        m_hLibrary = LoadLibraryA(FAKE_D2XX_FILE);
        // The search stops at the first missing export. The handle is kept even then, and the
        // destructor frees it.
        return m_hLibrary && Find(m_pfnReset, "FakeD2xx_Reset") &&
               Find(m_pfnFlush, "FakeD2xx_Flush") && Find(m_pfnFeed, "FakeD2xx_Feed") &&
               Find(m_pfnReply, "FakeD2xx_Reply") && Find(m_pfnWritten, "FakeD2xx_Written") &&
               Find(m_pfnCalls, "FakeD2xx_Calls") && Find(m_pfnFailNext, "FakeD2xx_FailNext") &&
               Find(m_pfnSetQueueDelay, "FakeD2xx_SetQueueDelay") &&
               Find(m_pfnSetDeviceCount, "FakeD2xx_SetDeviceCount") &&
               Find(m_pfnSetLatencyTimer, "FakeD2xx_SetLatencyTimer");
    }

    // Load does not do this itself, so state from an earlier test can remain while the library
    // stays loaded.
    void Reset() { m_pfnReset(); }
    void Flush() { m_pfnFlush(); }
    // Pointer and count are passed, so zero bytes inside the string arrive as well.
    void Feed(const std::string& bytes) { m_pfnFeed(bytes.data(), Size(bytes)); }
    void Reply(const std::string& bytes) { m_pfnReply(bytes.data(), Size(bytes)); }
    // Fails the call of the function after the next dwSkip ones.
    void FailNext(const char* pszFunction, FT_STATUS status, DWORD dwSkip = 0)
    {
        m_pfnFailNext(pszFunction, status, dwSkip);
    }
    void SetQueueDelay(DWORD dwPolls) { m_pfnSetQueueDelay(dwPolls); }
    void SetDeviceCount(DWORD dwCount) { m_pfnSetDeviceCount(dwCount); }
    void SetLatencyTimer(BYTE nTimer) { m_pfnSetLatencyTimer(nTimer); }

    // Everything written since the last Reset; Flush does not shorten it.
    std::string Written() const { return Text(m_pfnWritten); }

    // The D2XX calls so far, one entry each, e.g. "FT_Purge(3)".
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        std::istringstream in(Text(m_pfnCalls));
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        return calls;
    }

    // The calls without those listed, e.g. without the polls of FT_GetQueueStatus.
    std::vector<std::string> CallsBut(const std::vector<std::string>& skipped) const
    {
        std::vector<std::string> calls = Calls();
        // Entries are compared whole, arguments included: listing FT_Purge does not drop
        // FT_Purge(3).
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [&](const std::string& call) {
                                       return std::find(skipped.begin(), skipped.end(), call) !=
                                              skipped.end();
                                   }),
                    calls.end());
        return calls;
    }

    // Counts exact entries, so the arguments have to be given as logged.
    size_t Count(const std::string& call) const
    {
        std::vector<std::string> calls = Calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

private:
    template <typename TFunction> bool Find(TFunction& pfn, const char* pszName)
    {
        pfn = ProcAs<TFunction>(GetProcAddress(m_hLibrary, pszName));
        return pfn != nullptr;
    }
    static DWORD Size(const std::string& s) { return static_cast<DWORD>(s.size()); }
    // Asks for the length first, then fills a string of that size. The two calls agree because the
    // controls are not logged and change nothing in between.
    template <typename TReader> static std::string Text(TReader pfnRead)
    {
        std::string text(pfnRead(nullptr, 0), '\0');
        pfnRead(&text[0], static_cast<DWORD>(text.size()));
        return text;
    }

    HMODULE m_hLibrary = nullptr;
    PFAKE_RESET m_pfnReset = nullptr;
    PFAKE_FLUSH m_pfnFlush = nullptr;
    PFAKE_FEED m_pfnFeed = nullptr;
    PFAKE_REPLY m_pfnReply = nullptr;
    PFAKE_WRITTEN m_pfnWritten = nullptr;
    PFAKE_CALLS m_pfnCalls = nullptr;
    PFAKE_FAILNEXT m_pfnFailNext = nullptr;
    PFAKE_SETQUEUEDELAY m_pfnSetQueueDelay = nullptr;
    PFAKE_SETDEVICECOUNT m_pfnSetDeviceCount = nullptr;
    PFAKE_SETLATENCYTIMER m_pfnSetLatencyTimer = nullptr;
};
