// The registry of embedded resources and the lazy parse of their scripts.
#include "framework/qt/Resources.h"

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace
{
// Registration stores only pointers to the embedded bytes, so these must outlive the registry. A
// template lookup walks the script sets in registration order, parsing each one it reaches for the
// first time, and stops at the first match. Icons skip parsing and are found directly by ID.
struct CScriptSet
{
    std::vector<CEmbeddedFile> files;
    std::unique_ptr<CResourceScript> pParsed;
    bool bTried = false;
};

std::vector<CScriptSet>& Scripts()
{
    // Built on first call, so a CResourceRegistration in another source file can register during
    // static initialisation, whatever the order.
    static std::vector<CScriptSet> s_scripts;
    return s_scripts;
}

std::map<int, CEmbeddedFile>& Icons()
{
    static std::map<int, CEmbeddedFile> s_icons;
    return s_icons;
}
} // namespace

void AfxRegisterResourceScript(const CEmbeddedFile* pFiles, size_t nFiles)
{
    // The lookup reads files[0] as the main script, so an empty set must never be stored.
    if (nFiles == 0)
        return;
    CScriptSet set;
    set.files.assign(pFiles, pFiles + nFiles);
    Scripts().push_back(std::move(set));
}

void AfxRegisterIcon(int nID, const unsigned char* pData, size_t nSize)
{
    // A repeated ID replaces the earlier icon.
    Icons()[nID] = CEmbeddedFile{"", pData, nSize};
}

const CDialogTemplate* AfxFindDialogTemplate(int nID)
{
    for (CScriptSet& set : Scripts())
    {
        if (!set.bTried)
        {
            // Set before parsing, so a faulty script is reported once and not parsed again.
            set.bTried = true;
            std::map<std::string, std::string> texts;
            for (const CEmbeddedFile& file : set.files)
                texts[file.pszName] =
                    std::string(reinterpret_cast<const char*>(file.pData), file.nSize);
            auto pScript = std::make_unique<CResourceScript>();
            if (pScript->Parse(set.files[0].pszName, texts))
                set.pParsed = std::move(pScript);
            else
                fprintf(stderr, "%s\n", pScript->GetError().c_str());
        }
        // A script that failed is passed over, and the search goes on to the next.
        if (set.pParsed)
            if (const CDialogTemplate* pTemplate = set.pParsed->FindDialog(nID))
                return pTemplate;
    }
    return nullptr;
}

bool AfxFindIcon(int nID, const unsigned char*& pData, size_t& nSize)
{
    auto it = Icons().find(nID);
    if (it == Icons().end())
        return false;
    pData = it->second.pData;
    nSize = it->second.nSize;
    return true;
}

CResourceRegistration::CResourceRegistration(const CEmbeddedFile* pScripts, size_t nScripts,
                                             const int* pIconIDs, const CEmbeddedFile* pIcons,
                                             size_t nIcons)
{
    AfxRegisterResourceScript(pScripts, nScripts);
    for (size_t i = 0; i < nIcons; ++i)
        AfxRegisterIcon(pIconIDs[i], pIcons[i].pData, pIcons[i].nSize);
}
