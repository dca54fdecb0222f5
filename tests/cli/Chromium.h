// Headless Chromium for the tests of the report's page: its DOM, a screenshot, a measure of it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>

// Debian's chromium, or CHIPWRIGHT_CHROMIUM; empty when there is none.
inline std::string Chromium()
{
    if (const char* psz = std::getenv("CHIPWRIGHT_CHROMIUM"))
        return psz;
    for (const char* pszPath : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(pszPath, X_OK) == 0)
            return pszPath;
    return std::string();
}

// What a command prints on its standard output.
inline std::string Capture(const std::string& strCommand)
{
    std::string strOut;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (!pPipe)
        return strOut;
    char chunk[4096];
    size_t nGot;
    while ((nGot = std::fread(chunk, 1, sizeof chunk, pPipe)) > 0)
        strOut.append(chunk, nGot);
    pclose(pPipe);
    return strOut;
}

// Chromium kept off the network, with a profile of its own in strFolder.
class CHeadlessChromium
{
public:
    CHeadlessChromium(std::string strChromium, const std::string& strFolder)
        : m_strChromium(std::move(strChromium)),
          m_strFlags(" --headless --disable-gpu --disable-quic --no-first-run "
                     "--disable-background-networking --disable-component-update "
                     "--disable-sync --user-data-dir='" +
                     strFolder + "/profile'")
    {
        // Chromium's sandbox will not start as root; users are not root.
        if (geteuid() == 0)
            m_strFlags += " --no-sandbox";
    }

    // The DOM of the page after it was parsed and laid out.
    std::string Dom(const std::string& strPage, const std::string& strMore = "") const
    {
        return Capture("'" + m_strChromium + "'" + m_strFlags + strMore + " --dump-dom 'file://" +
                       strPage + "' 2>/dev/null");
    }

    // Without scroll bars, so that the right edge shows what the page has there.
    void Screenshot(const std::string& strPage, const std::string& strPng, int nWidth,
                    int nHeight) const
    {
        Capture("'" + m_strChromium + "'" + m_strFlags + " --hide-scrollbars --window-size=" +
                std::to_string(nWidth) + "," + std::to_string(nHeight) + " --screenshot='" +
                strPng + "' 'file://" + strPage + "' 2>/dev/null");
    }

    // The page laid out in a frame of nWidth px: a page of the test's own, beside it, measures it
    // with a script (the page itself has none) and writes "scroll=N client=N over=..." into its
    // DOM: the page's scrolling width, its visible width, and the first elements and texts that
    // reach past it.
    std::string Measure(const std::string& strPage, int nWidth) const
    {
        const std::string strHarness = strPage + ".measure-" + std::to_string(nWidth) + ".html";
        std::ofstream(strHarness, std::ios::binary)
            << "<!DOCTYPE html><html><head><script>\n"
               "function measure(f) {\n"
               "  var d = f.contentDocument, e = d.documentElement, over = [];\n"
               "  function name(n) {\n"
               "    return n.nodeType == 3 ? 'text:' + n.data.slice(0, 20) : n.tagName +\n"
               "      (n.id ? '#' + n.id : '') + (n.getAttribute('class') ? '.' +\n"
               "      n.getAttribute('class') : '');\n"
               "  }\n"
               "  var w = d.createTreeWalker(d.body, 5), n, r = d.createRange();\n"
               "  while ((n = w.nextNode()) && over.length < 5) {\n"
               "    r.selectNodeContents(n);\n"
               "    if (r.getBoundingClientRect().right > e.clientWidth + 0.5)\n"
               "      over.push(name(n));\n"
               "  }\n"
               "  document.getElementById('out').textContent = 'scroll=' + e.scrollWidth +\n"
               "    ' client=' + e.clientWidth + ' over=' + over.join(',');\n"
               "}\n"
               "</script></head><body style=\"margin:0\"><iframe onload=\"measure(this)\" "
               "style=\"border:0;width:"
            << nWidth << "px;height:768px\" src=\"file://" << strPage
            << "\"></iframe><pre id=\"out\">not measured</pre></body></html>\n";
        const std::string strDom =
            Dom(strHarness, " --allow-file-access-from-files --window-size=" +
                                std::to_string(nWidth + 20) + ",800");
        const size_t nStart = strDom.find("<pre id=\"out\">");
        if (nStart == std::string::npos)
            return strDom.substr(0, 200);
        const size_t nFrom = nStart + 14;
        return strDom.substr(nFrom, strDom.find("</pre>", nFrom) - nFrom);
    }

private:
    std::string m_strChromium;
    std::string m_strFlags;
};
