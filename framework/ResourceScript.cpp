// Reader of resource scripts: preprocessor subset, tokens, expressions and DIALOGEX templates.
#include "framework/ResourceScript.h"

#include "framework/WinUser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace
{
// Turns the text of a resource script into dialog templates in two passes. Preprocess strips
// comments, follows directives and includes, and appends the tokens of active lines to one flat
// list, while definitions go into a map. ParseResources then walks that list by recursive descent,
// through dialogs and controls down to numeric expressions, and looks names up as expressions meet
// them. Both passes share the token list and the definitions, so preprocessing has to finish, and
// an end token has to be appended, before parsing starts. A failing step returns false up the
// whole chain, and the first error recorded is kept.
struct CNamedValue
{
    const char* pszName;
    long lValue;
};

// The # operator takes its argument unexpanded, so the stored text is the symbol itself, such as
// "WS_POPUP", while the second use expands to its number. The cast brings unsigned constants to
// the field's type, since brace initialisation bars narrowing.
#define RS_VALUE(name)                                                                             \
    {                                                                                              \
#name, static_cast < long>(name)                                                           \
    }

// The names a dialog script may use without defining them: the system headers' style names.
const CNamedValue g_builtins[] = {
    RS_VALUE(WS_POPUP),
    RS_VALUE(WS_CHILD),
    RS_VALUE(WS_MINIMIZE),
    RS_VALUE(WS_VISIBLE),
    RS_VALUE(WS_DISABLED),
    RS_VALUE(WS_CAPTION),
    RS_VALUE(WS_BORDER),
    RS_VALUE(WS_DLGFRAME),
    RS_VALUE(WS_VSCROLL),
    RS_VALUE(WS_HSCROLL),
    RS_VALUE(WS_SYSMENU),
    RS_VALUE(WS_THICKFRAME),
    RS_VALUE(WS_GROUP),
    RS_VALUE(WS_TABSTOP),
    RS_VALUE(WS_MINIMIZEBOX),
    RS_VALUE(WS_MAXIMIZEBOX),
    RS_VALUE(WS_EX_DLGMODALFRAME),
    RS_VALUE(WS_EX_CLIENTEDGE),
    RS_VALUE(WS_EX_RIGHT),
    RS_VALUE(WS_EX_STATICEDGE),
    RS_VALUE(WS_EX_APPWINDOW),
    RS_VALUE(DS_SETFONT),
    RS_VALUE(DS_MODALFRAME),
    RS_VALUE(DS_FIXEDSYS),
    RS_VALUE(DS_CENTER),
    RS_VALUE(DS_SHELLFONT),
    RS_VALUE(BS_PUSHBUTTON),
    RS_VALUE(BS_DEFPUSHBUTTON),
    RS_VALUE(BS_CHECKBOX),
    RS_VALUE(BS_AUTOCHECKBOX),
    RS_VALUE(BS_RADIOBUTTON),
    RS_VALUE(BS_3STATE),
    RS_VALUE(BS_AUTO3STATE),
    RS_VALUE(BS_GROUPBOX),
    RS_VALUE(BS_AUTORADIOBUTTON),
    RS_VALUE(ES_LEFT),
    RS_VALUE(ES_CENTER),
    RS_VALUE(ES_RIGHT),
    RS_VALUE(ES_AUTOHSCROLL),
    RS_VALUE(ES_READONLY),
    RS_VALUE(ES_NUMBER),
    RS_VALUE(SS_LEFT),
    RS_VALUE(SS_CENTER),
    RS_VALUE(SS_RIGHT),
    RS_VALUE(CBS_SIMPLE),
    RS_VALUE(CBS_DROPDOWN),
    RS_VALUE(CBS_DROPDOWNLIST),
    RS_VALUE(CBS_SORT),
    RS_VALUE(LBS_NOTIFY),
    RS_VALUE(LBS_SORT),
    RS_VALUE(LBS_NOINTEGRALHEIGHT),
    RS_VALUE(MCS_MULTISELECT),
    RS_VALUE(MCS_WEEKNUMBERS),
    RS_VALUE(MCS_NOTODAYCIRCLE),
    RS_VALUE(MCS_NOTODAY),
    RS_VALUE(IDOK),
    RS_VALUE(IDCANCEL),
};

// Removes // and /* */ comments, keeping strings and line breaks, so lines keep their numbers.
std::string StripComments(const std::string& strText)
{
    std::string strOut;
    // The output never outgrows the input: a block comment trades its two opening characters for
    // one space.
    strOut.reserve(strText.size());
    enum
    {
        CODE,
        STRING,
        LINE_COMMENT,
        BLOCK_COMMENT
    } eState = CODE;
    for (size_t i = 0; i < strText.size(); ++i)
    {
        char c = strText[i];
        // A NUL stands for "no next character" at the end of the text, so the two-character tests
        // below need no bounds check.
        char cNext = i + 1 < strText.size() ? strText[i + 1] : '\0';
        switch (eState)
        {
        case CODE:
            if (c == '/' && cNext == '/')
                eState = LINE_COMMENT, ++i;
            else if (c == '/' && cNext == '*')
                eState = BLOCK_COMMENT, ++i, strOut += ' ';
            else
            {
                if (c == '"')
                    eState = STRING;
                strOut += c;
            }
            break;
        case STRING:
            strOut += c;
            // An escaped character is copied together with its backslash, so \" does not end the
            // string. A backslash before a line break is copied alone, so the next turn sees the
            // break and leaves the string state; an unclosed quote thus cannot swallow the lines
            // after it.
            if (c == '\\' && cNext != '\0' && cNext != '\n')
                strOut += cNext, ++i;
            else if (c == '"' || c == '\n')
                eState = CODE; // a doubled "" closes and reopens: the same text either way
            break;
        case LINE_COMMENT:
            if (c == '\n')
                eState = CODE, strOut += c;
            break;
        case BLOCK_COMMENT:
            if (c == '*' && cNext == '/')
                eState = CODE, ++i;
            else if (c == '\n')
                strOut += c;
            break;
        }
    }
    return strOut;
}

// Returns an empty string for blank input. Trimming '\r' lets CR LF scripts read like LF ones;
// '\n' is not in the set because std::getline has already removed it.
std::string Trim(const std::string& str)
{
    size_t nBegin = str.find_first_not_of(" \t\r");
    if (nBegin == std::string::npos)
        return std::string();
    size_t nEnd = str.find_last_not_of(" \t\r");
    return str.substr(nBegin, nEnd - nBegin + 1);
}

bool IsNameStart(char c)
{
    // The cast is needed because isalpha is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}
} // namespace

// Clears the results of an earlier call first, so one object can parse several scripts. pszMain
// must not be null and has to be a key of files exactly as written. After a failure, dialogs
// completed before the fault are still in the list, so callers should go by the result.
bool CResourceScript::Parse(const char* pszMain, const std::map<std::string, std::string>& files)
{
    m_defines.clear();
    m_tokens.clear();
    m_dialogs.clear();
    m_strError.clear();
    m_nPos = 0;
    if (!Preprocess(pszMain, files, 0))
        return false;
    CToken end;
    end.eKind = CToken::TK_END;
    end.strFile = pszMain;
    end.nLine = m_tokens.empty() ? 0 : m_tokens.back().nLine;
    m_tokens.push_back(end);
    return ParseResources();
}

// Returns the first dialog with this number when several share it, or null when none has it. The
// pointer leads into m_dialogs, so the next Parse invalidates it.
const CDialogTemplate* CResourceScript::FindDialog(int nID) const
{
    for (const CDialogTemplate& dlg : m_dialogs)
        if (dlg.nID == nID)
            return &dlg;
    return nullptr;
}

// Returns false so that callers can report and leave in one statement. Later messages are dropped,
// because the first is closest to the cause. Only the token's file and line are used, so a token
// made just for its position will do.
bool CResourceScript::Fail(const CToken& token, const std::string& strWhat)
{
    if (m_strError.empty())
    {
        std::ostringstream os;
        os << token.strFile << ":" << token.nLine << ": " << strWhat;
        m_strError = os.str();
    }
    return false;
}

// Handles one script and calls itself for each quoted include, so included tokens land in m_tokens
// at the place of the #include. Definitions are shared by all levels, while the stack of
// conditions belongs to this call: each file has to close the conditionals it opens.
bool CResourceScript::Preprocess(const std::string& strName,
                                 const std::map<std::string, std::string>& files, int nDepth)
{
    CToken here;
    here.strFile = strName;
    auto it = files.find(strName);
    if (it == files.end())
        return Fail(here, "cannot find \"" + strName + "\"");
    // The main script has depth 0, so 16 nested includes are accepted and the 17th fails. This
    // ends the recursion of a script that includes itself without a guard.
    if (nDepth > 16)
        return Fail(here, "includes nested too deeply");

    // Comments go before the text is split into lines, so a # line inside a block comment is not
    // taken for a directive.
    std::istringstream is(StripComments(it->second));
    std::string strLine;
    std::vector<std::pair<bool, bool>> conditions; // (active, a branch was taken)
    // Looking at the innermost entry is enough, since its first flag already includes the state of
    // the levels around it.
    auto active = [&conditions]() { return conditions.empty() || conditions.back().first; };
    int nLine = 0;
    while (std::getline(is, strLine))
    {
        ++nLine;
        here.nLine = nLine;
        std::string strTrim = Trim(strLine);
        // Ordinary lines are tokenized one at a time, so a string or number cannot continue on the
        // next line.
        if (strTrim.empty() || strTrim[0] != '#')
        {
            if (active() && !Tokenize(strLine, strName, nLine, m_tokens))
                return false;
            continue;
        }
        // Trimming again after the # allows spaces before the word, as in "#  define".
        std::string strRest = Trim(strTrim.substr(1));
        size_t nWordEnd = 0;
        while (nWordEnd < strRest.size() && IsNameChar(strRest[nWordEnd]))
            ++nWordEnd;
        std::string strDirective = strRest.substr(0, nWordEnd);
        std::string strArg = Trim(strRest.substr(nWordEnd));
        // Taken before the directive changes the stack, so for an #ifdef this is the state of the
        // enclosing text.
        bool bParentActive = active();

        if (strDirective == "ifdef" || strDirective == "ifndef")
        {
            // Conditionals are tracked in skipped text too; otherwise the #endif of a nested block
            // would close the outer one. The entry's first flag needs the parent active as well,
            // while the second records just the test's own outcome.
            bool bDefined = m_defines.count(strArg) != 0;
            bool bTrue = strDirective == "ifdef" ? bDefined : !bDefined;
            conditions.push_back({bParentActive && bTrue, bTrue});
        }
        else if (strDirective == "else")
        {
            if (conditions.empty())
                return Fail(here, "#else without #if");
            // The parent is the entry below the top, or active text when there is none. With an
            // outer #ifdef that failed, bOuter is false and the inner #else stays off whatever its
            // own test gave.
            bool bOuter = conditions.size() < 2 || conditions[conditions.size() - 2].first;
            conditions.back().first = bOuter && !conditions.back().second;
            // Marking a branch as taken keeps a second #else in the same block inactive.
            conditions.back().second = true;
        }
        else if (strDirective == "endif")
        {
            if (conditions.empty())
                return Fail(here, "#endif without #if");
            conditions.pop_back();
        }
        else if (!bParentActive)
        {
            // Skipped text may hold an #if, which active text may not. It is pushed as already
            // taken, so its #else stays off too and its #endif finds a partner. Other directives
            // here are ignored, even unknown ones.
            if (strDirective == "if")
                conditions.push_back({false, true});
        }
        else if (strDirective == "define")
        {
            size_t nNameEnd = 0;
            while (nNameEnd < strArg.size() && IsNameChar(strArg[nNameEnd]))
                ++nNameEnd;
            if (nNameEnd == 0 || !IsNameStart(strArg[0]))
                return Fail(here, "#define needs a name");
            // A parenthesis directly after the name marks a macro with arguments: "#define A(x)"
            // fails, while "#define A (1)" has a space and defines a value.
            if (nNameEnd < strArg.size() && strArg[nNameEnd] == '(')
                return Fail(here, "macros with arguments are not supported");
            std::vector<CToken> value;
            // The value is kept as tokens and not evaluated yet, so it may use names defined
            // further down. An empty value is valid and serves for #ifdef.
            if (!Tokenize(strArg.substr(nNameEnd), strName, nLine, value))
                return false;
            // A repeated #define replaces the earlier value without an error. Resource lines are
            // resolved after preprocessing ends, so they see the definitions that remain at that
            // point.
            m_defines[strArg.substr(0, nNameEnd)] = value;
        }
        else if (strDirective == "undef")
        {
            m_defines.erase(strArg);
        }
        else if (strDirective == "include")
        {
            if (!strArg.empty() && strArg[0] == '<')
                continue; // the system's headers: their names are built in
            if (strArg.size() < 2 || strArg.front() != '"' || strArg.back() != '"')
                return Fail(here, "#include needs a quoted name");
            std::string strFile = strArg.substr(1, strArg.size() - 2);
            size_t nSlash = strFile.find_last_of("/\\");
            // Only the last path component is looked up: "..\res\ids.h" becomes "ids.h". The keys
            // of files for included scripts therefore have to be bare names.
            if (nSlash != std::string::npos)
                strFile.erase(0, nSlash + 1);
            if (!Preprocess(strFile, files, nDepth + 1))
                return false;
        }
        else if (strDirective == "pragma")
        {
        }
        else
        {
            return Fail(here, "unsupported directive #" + strDirective);
        }
    }
    // The position reported is the last line read, not that of the conditional left open.
    if (!conditions.empty())
        return Fail(here, "#if without #endif");
    return true;
}

// Splits one line into tokens and appends them to the given list, which is m_tokens for resource
// lines and a local list for a #define. Each token carries its file and line for later messages.
// On failure the tokens before the fault have already been appended.
bool CResourceScript::Tokenize(const std::string& strLine, const std::string& strFile, int nLine,
                               std::vector<CToken>& tokens)
{
    size_t i = 0;
    while (i < strLine.size())
    {
        char c = strLine[i];
        CToken token;
        token.strFile = strFile;
        token.nLine = nLine;
        if (isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        if (IsNameStart(c))
        {
            size_t nEnd = i;
            while (nEnd < strLine.size() && IsNameChar(strLine[nEnd]))
                ++nEnd;
            token.eKind = CToken::TK_NAME;
            token.strText = strLine.substr(i, nEnd - i);
            i = nEnd;
        }
        else if (isdigit(static_cast<unsigned char>(c)))
        {
            char* pszEnd = nullptr;
            // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8.
            unsigned long ulValue = strtoul(strLine.c_str() + i, &pszEnd, 0);
            size_t nEnd = static_cast<size_t>(pszEnd - strLine.c_str());
            while (nEnd < strLine.size() &&
                   (toupper(strLine[nEnd]) == 'L' || toupper(strLine[nEnd]) == 'U'))
                ++nEnd;
            // A letter, digit or underscore left over means the number was not read whole: for
            // 089, strtoul stops after the 0 and the 8 is caught here. Suffixes such as L or UL
            // were skipped just before.
            if (nEnd < strLine.size() && IsNameChar(strLine[nEnd]))
            {
                token.eKind = CToken::TK_END;
                return Fail(token, "malformed number");
            }
            token.eKind = CToken::TK_NUMBER;
            // Passing through DWORD keeps the low 32 bits, so style masks have the same bits
            // whatever the width of long.
            token.lValue = static_cast<long>(static_cast<DWORD>(ulValue));
            i = nEnd;
        }
        else if (c == '"')
        {
            token.eKind = CToken::TK_STRING;
            ++i;
            bool bClosed = false;
            while (i < strLine.size())
            {
                char ch = strLine[i++];
                if (ch == '"')
                {
                    // A doubled quote stands for one quote inside the text: "a""b" gives a"b.
                    if (i < strLine.size() && strLine[i] == '"')
                    {
                        token.strText += '"';
                        ++i;
                        continue;
                    }
                    bClosed = true;
                    break;
                }
                if (ch == '\\' && i < strLine.size())
                {
                    char esc = strLine[i++];
                    token.strText += esc == 'n' ? '\n' : esc == 't' ? '\t' : esc;
                    continue;
                }
                token.strText += ch;
            }
            if (!bClosed)
                return Fail(token, "string without its closing quote");
        }
        else if (strchr(",|()-+~&{}", c) != nullptr)
        {
            token.eKind = CToken::TK_PUNCT;
            token.strText = std::string(1, c);
            ++i;
        }
        else
        {
            return Fail(token, std::string("unexpected character '") + c + "'");
        }
        tokens.push_back(token);
    }
    return true;
}

// The reference stays valid after the position moves, because the list does not grow during
// parsing and ResolveName swaps it rather than overwriting it.
const CResourceScript::CToken& CResourceScript::Peek() const
{
    return m_tokens[m_nPos];
}

const CResourceScript::CToken& CResourceScript::Next()
{
    const CToken& token = m_tokens[m_nPos];
    // The position stops at the end token, so repeated calls keep returning it and never run past
    // the list.
    if (token.eKind != CToken::TK_END)
        ++m_nPos;
    return token;
}

// Takes the token only when it matches, which lets callers try alternatives in turn. Strings are
// excluded by kind, so a text "END" in quotes does not close a dialog. Names are compared with
// case.
bool CResourceScript::Accept(const char* pszPunctOrName)
{
    const CToken& token = Peek();
    if ((token.eKind == CToken::TK_PUNCT || token.eKind == CToken::TK_NAME) &&
        token.strText == pszPunctOrName)
    {
        Next();
        return true;
    }
    return false;
}

bool CResourceScript::Expect(const char* pszPunct)
{
    if (Accept(pszPunct))
        return true;
    return Fail(Peek(), std::string("expected '") + pszPunct + "'");
}

// Looks among the script's definitions first, so a script may override a built-in name. A
// definition is evaluated as a unit, as if in parentheses: with "#define A 1+2", -A is -3.
bool CResourceScript::ResolveName(const CToken& token, long& lValue)
{
    auto it = m_defines.find(token.strText);
    if (it != m_defines.end())
    {
        // The depth counts nested definitions: 33 levels can be open, and the next lookup of a
        // defined name fails. "#define A A" ends here instead of exhausting the stack.
        if (m_nResolveDepth > 32)
            return Fail(token, "definition of " + token.strText + " refers to itself");
        ++m_nResolveDepth;
        // Evaluates the definition's tokens in place of the name.
        std::vector<CToken> saved;
        // The swap must come before the assignment. token refers to an element of the current
        // list, and swapping hands that storage to saved, where the reference remains valid;
        // assigning over m_tokens directly would destroy it.
        saved.swap(m_tokens);
        size_t nSavedPos = m_nPos;
        m_tokens = it->second;
        // The end token keeps the parser inside the definition and takes the position of the
        // name's use, so an empty definition used as a number is reported there.
        CToken end = token;
        end.eKind = CToken::TK_END;
        m_tokens.push_back(end);
        m_nPos = 0;
        bool bOk = ParseAdditive(lValue);
        // Tokens left over, as in "#define A 1 2", mean the definition is more than one
        // expression.
        if (bOk && Peek().eKind != CToken::TK_END)
            bOk = Fail(token, "definition of " + token.strText + " is not a number");
        // The outer list, position and depth are restored on failure as well, so the depth is back
        // at 0 for the next Parse.
        m_tokens.swap(saved);
        m_nPos = nSavedPos;
        --m_nResolveDepth;
        return bOk;
    }
    for (const CNamedValue& builtin : g_builtins)
    {
        if (token.strText == builtin.pszName)
        {
            lValue = builtin.lValue;
            return true;
        }
    }
    return Fail(token, "unknown name " + token.strText);
}

// Handles the innermost terms: a number, a name or a parenthesised expression, which goes back up
// to ParseNumber and so may hold any operator.
bool CResourceScript::ParsePrimary(long& lValue)
{
    const CToken& token = Next();
    switch (token.eKind)
    {
    case CToken::TK_NUMBER:
        lValue = token.lValue;
        return true;
    case CToken::TK_NAME:
        return ResolveName(token, lValue);
    case CToken::TK_PUNCT:
        if (token.strText == "(")
            return ParseNumber(lValue) && Expect(")");
        break;
    default:
        break;
    }
    return Fail(token, "expected a number");
}

// Calls itself for its operand, so signs can be stacked: - ~0 and - -5 are accepted, the latter
// giving 5.
bool CResourceScript::ParseUnary(long& lValue)
{
    if (Accept("-"))
    {
        if (!ParseUnary(lValue))
            return false;
        lValue = -lValue;
        return true;
    }
    if (Accept("~"))
    {
        if (!ParseUnary(lValue))
            return false;
        // The complement is taken in 32 bits, so ~1 is 0xFFFFFFFE even where long is wider.
        lValue = static_cast<long>(~static_cast<DWORD>(lValue));
        return true;
    }
    return ParsePrimary(lValue);
}

// All four operators have one rank and apply from left to right. 1 | 2 & 2 is (1 | 2) & 2, which
// is 2, where C would give 3; parentheses are needed for another order.
bool CResourceScript::ParseAdditive(long& lValue)
{
    if (!ParseUnary(lValue))
        return false;
    for (;;)
    {
        long lRight = 0;
        if (Accept("+"))
        {
            if (!ParseUnary(lRight))
                return false;
            lValue += lRight;
        }
        else if (Accept("-"))
        {
            if (!ParseUnary(lRight))
                return false;
            lValue -= lRight;
        }
        else if (Accept("|"))
        {
            if (!ParseUnary(lRight))
                return false;
            lValue |= lRight;
        }
        else if (Accept("&"))
        {
            if (!ParseUnary(lRight))
                return false;
            lValue &= lRight;
        }
        else
            return true;
    }
}

bool CResourceScript::ParseNumber(long& lValue)
{
    return ParseAdditive(lValue);
}

// A style: terms joined by '|', where NOT clears the bits of its term from what came before.
bool CResourceScript::ParseStyle(DWORD dwDefault, DWORD& dwStyle)
{
    dwStyle = dwDefault;
    do
    {
        bool bNot = Accept("NOT");
        long lTerm = 0;
        // ParseUnary leaves the '|' to this loop; ParseAdditive would consume it and then take a
        // following NOT for an unknown name. Order counts: starting from child and visible, NOT
        // WS_VISIBLE | WS_TABSTOP leaves WS_CHILD | WS_TABSTOP. Other operators need parentheses
        // around the term.
        if (!ParseUnary(lTerm))
            return false;
        if (bNot)
            dwStyle &= ~static_cast<DWORD>(lTerm);
        else
            dwStyle |= static_cast<DWORD>(lTerm);
    } while (Accept("|"));
    return true;
}

bool CResourceScript::ParseString(std::string& str)
{
    const CToken& token = Next();
    if (token.eKind != CToken::TK_STRING)
        return Fail(token, "expected a quoted text");
    str = token.strText;
    return true;
}

// LANGUAGE is tried before the number, since it would otherwise be looked up as a name. Its two
// values are read and dropped, so dialogs of several languages all go into one list.
bool CResourceScript::ParseResources()
{
    while (Peek().eKind != CToken::TK_END)
    {
        if (Accept("LANGUAGE"))
        {
            long lLang = 0, lSub = 0;
            if (!ParseNumber(lLang) || !Expect(",") || !ParseNumber(lSub))
                return false;
            continue;
        }
        long lID = 0;
        if (!ParseNumber(lID))
            return false;
        const CToken& kind = Next();
        if (kind.eKind == CToken::TK_NAME && kind.strText == "DIALOGEX")
        {
            if (!ParseDialog(static_cast<int>(lID)))
                return false;
        }
        else
        {
            return Fail(kind, "only DIALOGEX resources are supported here");
        }
    }
    return true;
}

// Reads the part after DIALOGEX: position and size, an optional help number that is dropped, the
// statements in any order, then the controls. The dialog joins m_dialogs only once its END is
// read, so a faulty one is not stored.
bool CResourceScript::ParseDialog(int nID)
{
    CDialogTemplate dlg;
    dlg.nID = nID;
    long x = 0, y = 0, cx = 0, cy = 0;
    if (!ParseNumber(x) || !Expect(",") || !ParseNumber(y) || !Expect(",") || !ParseNumber(cx) ||
        !Expect(",") || !ParseNumber(cy))
        return false;
    if (Accept(","))
    {
        long lHelp = 0;
        if (!ParseNumber(lHelp))
            return false;
    }
    dlg.x = static_cast<int>(x);
    dlg.y = static_cast<int>(y);
    dlg.cx = static_cast<int>(cx);
    dlg.cy = static_cast<int>(cy);
    // Without a STYLE statement a dialog is a popup with a border and a system menu.
    dlg.dwStyle = static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_SYSMENU);
    bool bFont = false;
    for (;;)
    {
        if (Accept("STYLE"))
        {
            // The default of 0 makes STYLE replace the initial popup style as a whole instead of
            // adding to it.
            if (!ParseStyle(0, dlg.dwStyle))
                return false;
        }
        else if (Accept("EXSTYLE"))
        {
            if (!ParseStyle(0, dlg.dwExStyle))
                return false;
        }
        else if (Accept("CAPTION"))
        {
            if (!ParseString(dlg.strCaption))
                return false;
            dlg.dwStyle |= static_cast<DWORD>(WS_CAPTION);
        }
        else if (Accept("FONT"))
        {
            long lSize = 0;
            if (!ParseNumber(lSize) || !Expect(",") || !ParseString(dlg.strFace))
                return false;
            dlg.nPointSize = static_cast<int>(lSize);
            // Each of the three values may be left out from the end. A fourth comma is not taken
            // here and leads to the "expected BEGIN" error.
            for (int i = 0; i < 3 && Accept(","); ++i) // weight, italic, character set
            {
                long lIgnored = 0;
                if (!ParseNumber(lIgnored))
                    return false;
            }
            bFont = true;
        }
        else
            break;
    }
    // Set after the loop because a STYLE following FONT assigns the whole style and would drop the
    // bit.
    if (bFont)
        dlg.dwStyle |= static_cast<DWORD>(DS_SETFONT);
    if (!Accept("BEGIN") && !Accept("{"))
        return Fail(Peek(), "expected BEGIN");
    for (;;)
    {
        if (Accept("END") || Accept("}"))
            break;
        // Without this test ParseControl would still fail at the end of the script, but with a
        // message about CONTROL statements.
        if (Peek().eKind == CToken::TK_END)
            return Fail(Peek(), "dialog without END");
        if (!ParseControl(dlg))
            return false;
    }
    m_dialogs.push_back(dlg);
    return true;
}

// CONTROL text, id, class, style, x, y, cx, cy [, exstyle]; every control is a visible child.
bool CResourceScript::ParseControl(CDialogTemplate& dlg)
{
    const CToken& keyword = Next();
    if (keyword.eKind != CToken::TK_NAME || keyword.strText != "CONTROL")
        return Fail(keyword, "only CONTROL statements are supported in a dialog");
    CDialogItemTemplate item;
    long lID = 0, x = 0, y = 0, cx = 0, cy = 0;
    if (!ParseString(item.strText) || !Expect(",") || !ParseNumber(lID) || !Expect(",") ||
        !ParseString(item.strClass) || !Expect(","))
        return false;
    // Child and visible are set before the script's terms are read, so a control can drop either
    // with NOT.
    if (!ParseStyle(static_cast<DWORD>(WS_CHILD | WS_VISIBLE), item.dwStyle) || !Expect(",") ||
        !ParseNumber(x) || !Expect(",") || !ParseNumber(y) || !Expect(",") || !ParseNumber(cx) ||
        !Expect(",") || !ParseNumber(cy))
        return false;
    if (Accept(","))
    {
        // The extended style has no defaults, and a help number can follow only when it is
        // present.
        if (!ParseStyle(0, item.dwExStyle))
            return false;
        if (Accept(","))
        {
            long lHelp = 0;
            if (!ParseNumber(lHelp))
                return false;
        }
    }
    item.nID = static_cast<int>(lID);
    item.x = static_cast<int>(x);
    item.y = static_cast<int>(y);
    item.cx = static_cast<int>(cx);
    item.cy = static_cast<int>(cy);
    dlg.items.push_back(item);
    return true;
}
