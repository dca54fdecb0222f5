// Linux stand-ins for the Win32 module calls, over dlopen, dlsym and dlclose.
#include "platform/WinModule.h"

#include <dlfcn.h>

using namespace kqplatform;

namespace
{
// The one place where a failed dl call becomes a Win32 error code.
void SetModuleError(DWORD dwCode)
{
    dlerror(); // drop the loader's message, so that it does not leak into a later call
    SetLastError(dwCode);
}
} // namespace

HMODULE kqplatform::LoadLibraryA(LPCSTR lpLibFileName)
{
    // dlopen of null or "" hands out the main program, which LoadLibraryA never does.
    if (!lpLibFileName || !*lpLibFileName)
    {
        SetModuleError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A bare file name takes the system's search order (RPATH, LD_LIBRARY_PATH, RUNPATH, cache).
    HMODULE hModule = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
    if (!hModule)
        SetModuleError(ERROR_MOD_NOT_FOUND);
    return hModule;
}

FARPROC kqplatform::GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    // dlsym of a null handle would search the whole process.
    if (!hModule)
    {
        SetModuleError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!lpProcName)
    {
        SetModuleError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* pSymbol = dlsym(hModule, lpProcName);
    if (!pSymbol)
    {
        SetModuleError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // POSIX guarantees that a symbol's address converts to a function pointer.
    return reinterpret_cast<FARPROC>(pSymbol);
}

BOOL kqplatform::FreeLibrary(HMODULE hLibModule)
{
    if (!hLibModule || dlclose(hLibModule) != 0)
    {
        SetModuleError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
