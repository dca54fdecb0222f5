// One JSON object a line: the fields in the order they are added.
#pragma once

#include <string>

class CJsonLine
{
public:
    CJsonLine& Add(const char* pszKey, const std::string& strValue);
    CJsonLine& Add(const char* pszKey, const char* pszValue);
    CJsonLine& Add(const char* pszKey, long long nValue);
    CJsonLine& Add(const char* pszKey, int nValue) { return Add(pszKey, (long long)nValue); }
    CJsonLine& Add(const char* pszKey, bool bValue);
    CJsonLine& AddNull(const char* pszKey);
    // A value already in JSON (an array).
    CJsonLine& AddRaw(const char* pszKey, const std::string& strJson);
    std::string Text() const { return "{" + m_strBody + "}"; }

    static std::string Quote(const std::string& str);

private:
    void Key(const char* pszKey);
    std::string m_strBody;
};
