// Reader of resource scripts: the dialog templates of the .rc file both backends take, for a
// backend that builds the dialogs itself (the Win32 backend leaves them to the system's).
#pragma once

#include "platform/WinTypes.h"

#include <map>
#include <string>
#include <vector>

struct CDialogItemTemplate
{
    std::string strText;
    int nID = 0;
    std::string strClass; // "Button", "Edit", "Static", "ComboBox", "ListBox", "SysMonthCal32"
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
};

struct CDialogTemplate
{
    int nID = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    std::string strCaption;
    std::string strFace;
    int nPointSize = 0;
    std::vector<CDialogItemTemplate> items; // template order, which is the tab order
};

// Understands what a dialog script needs: #include of the scripts it is given (system includes
// are skipped), #define, #ifdef/#ifndef/#else/#endif, #pragma, and DIALOGEX resources whose
// controls are CONTROL statements. Symbols come from #define and the window-style names.
class CResourceScript
{
public:
    // files: the texts that #include "name" may reach, by name; parsing starts with pszMain.
    bool Parse(const char* pszMain, const std::map<std::string, std::string>& files);

    const CDialogTemplate* FindDialog(int nID) const;
    const std::vector<CDialogTemplate>& GetDialogs() const { return m_dialogs; }
    // The first fault met, with its file and line; empty after a successful parse.
    const std::string& GetError() const { return m_strError; }

    struct CToken
    {
        enum EKind
        {
            TK_NAME,
            TK_NUMBER,
            TK_STRING,
            TK_PUNCT,
            TK_END,
        } eKind;
        std::string strText; // a name, a punctuation character, or a string's contents
        long lValue = 0;
        std::string strFile;
        int nLine = 0;
    };

private:
    bool Preprocess(const std::string& strName, const std::map<std::string, std::string>& files,
                    int nDepth);
    bool Tokenize(const std::string& strLine, const std::string& strFile, int nLine,
                  std::vector<CToken>& tokens);
    bool Fail(const CToken& token, const std::string& strWhat);

    const CToken& Peek() const;
    const CToken& Next();
    bool Accept(const char* pszPunctOrName);
    bool Expect(const char* pszPunct);

    bool ParseResources();
    bool ParseDialog(int nID);
    bool ParseControl(CDialogTemplate& dlg);
    bool ParseString(std::string& str);
    bool ParseNumber(long& lValue);
    bool ParseAdditive(long& lValue);
    bool ParseUnary(long& lValue);
    bool ParsePrimary(long& lValue);
    bool ParseStyle(DWORD dwDefault, DWORD& dwStyle);
    bool ResolveName(const CToken& token, long& lValue);

    std::map<std::string, std::vector<CToken>> m_defines;
    std::vector<CToken> m_tokens;
    size_t m_nPos = 0;
    int m_nResolveDepth = 0;
    std::vector<CDialogTemplate> m_dialogs;
    std::string m_strError;
};
