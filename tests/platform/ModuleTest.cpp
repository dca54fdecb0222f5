// LoadLibraryA, GetProcAddress and FreeLibrary over dlopen, and the error codes they leave.
#include "platform/WinModule.h"
#include "port/private/D2xx.h"

#include <gtest/gtest.h>

using namespace kqplatform;

TEST(ModuleTest, LoadsALibraryAndFindsItsFunctions)
{
    HMODULE hModule = LoadLibraryA(FAKE_D2XX_PATH);
    ASSERT_NE(nullptr, hModule);
    PFT_OPEN pfnOpen = ProcAs<PFT_OPEN>(GetProcAddress(hModule, "FT_Open"));
    ASSERT_NE(nullptr, pfnOpen);
    FT_HANDLE hDevice = nullptr;
    EXPECT_EQ(static_cast<FT_STATUS>(FT_DEVICE_NOT_FOUND), pfnOpen(7, &hDevice));

    // A second load of the same library is the same module, counted.
    HMODULE hAgain = LoadLibraryA(FAKE_D2XX_PATH);
    EXPECT_EQ(hModule, hAgain);
    EXPECT_TRUE(FreeLibrary(hAgain));
    EXPECT_TRUE(FreeLibrary(hModule));
}

TEST(ModuleTest, FailuresLeaveTheirWin32Codes)
{
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, LoadLibraryA("libchipwright-absent.so"));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());

    // dlopen would hand out the main program for these; LoadLibraryA refuses them.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, LoadLibraryA(nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, LoadLibraryA(""));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

    HMODULE hModule = LoadLibraryA(FAKE_D2XX_PATH);
    ASSERT_NE(nullptr, hModule);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, GetProcAddress(hModule, "FT_NoSuchFunction"));
    EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
    // A function of the process that the library does not hold is not found in it either.
    EXPECT_EQ(nullptr, GetProcAddress(hModule, "LoadLibraryA"));
    EXPECT_TRUE(FreeLibrary(hModule));

    // A null module would make dlsym search the whole process.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, GetProcAddress(nullptr, "malloc"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}
