// Linux stand-ins for the Win32 base calls: time, pauses, last error, critical sections.
#include "platform/WinTypes.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>

using namespace kqplatform;

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::storage) &&
                  alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION),
              "a pthread mutex fits into CRITICAL_SECTION");

namespace
{
pthread_mutex_t* Mutex(LPCRITICAL_SECTION cs)
{
    return std::launder(reinterpret_cast<pthread_mutex_t*>(cs->storage));
}
} // namespace

void kqplatform::InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (cs->storage) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

void kqplatform::EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_lock(Mutex(cs));
}

void kqplatform::LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_unlock(Mutex(cs));
}

void kqplatform::DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_destroy(Mutex(cs));
}

void kqplatform::GetSystemTime(LPSYSTEMTIME st)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm utc{};
    gmtime_r(&ts.tv_sec, &utc);
    st->wYear = static_cast<WORD>(utc.tm_year + 1900);
    st->wMonth = static_cast<WORD>(utc.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(utc.tm_wday);
    st->wDay = static_cast<WORD>(utc.tm_mday);
    st->wHour = static_cast<WORD>(utc.tm_hour);
    st->wMinute = static_cast<WORD>(utc.tm_min);
    st->wSecond = static_cast<WORD>(utc.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void kqplatform::Sleep(DWORD ms)
{
    // 1500 ms becomes 1 s and 500000000 ns, since nanosleep refuses a nanosecond part of a whole
    // second or more.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal leaves the unslept time in left, so the loop goes on with the rest instead of
    // starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}

namespace
{
thread_local DWORD t_dwLastError = ERROR_SUCCESS;
}

DWORD kqplatform::GetLastError()
{
    return t_dwLastError;
}

void kqplatform::SetLastError(DWORD code)
{
    t_dwLastError = code;
}
