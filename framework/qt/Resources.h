// The application's embedded resources: resource scripts (dialog templates) and icons.
#pragma once

#include "framework/ResourceScript.h"

#include <cstddef>

struct CEmbeddedFile
{
    const char* pszName;
    const unsigned char* pData;
    size_t nSize;
};

// A resource script and the files it includes; the first file is the script itself.
void AfxRegisterResourceScript(const CEmbeddedFile* pFiles, size_t nFiles);
// An icon resource: the bytes of an .ico file.
void AfxRegisterIcon(int nID, const unsigned char* pData, size_t nSize);

// Dialog template nID of the registered scripts, parsed at the first request; null when no
// script has it or a script has a fault (which goes to standard error once).
const CDialogTemplate* AfxFindDialogTemplate(int nID);
// The bytes of icon nID; false when there is none.
bool AfxFindIcon(int nID, const unsigned char*& pData, size_t& nSize);

// Registers at static initialisation; generated resource files define one of these.
struct CResourceRegistration
{
    CResourceRegistration(const CEmbeddedFile* pScripts, size_t nScripts, const int* pIconIDs,
                          const CEmbeddedFile* pIcons, size_t nIcons);
};
