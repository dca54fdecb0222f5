// A virtual X server of a test's own, and a second X client that acts as the window system
// would: window-manager pings, windows laid over others, clicks and a look at the pixels.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// An Xvfb on a free display number, ended with the object.
class CXvfb
{
public:
    CXvfb();
    ~CXvfb();
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;

    // ":N", or empty when the server could not start.
    const std::string& Display() const { return m_strDisplay; }

private:
    pid_t m_nPid = -1;
    std::string m_strDisplay;
};

class CXClient
{
public:
    explicit CXClient(const std::string& strDisplay);
    ~CXClient();
    CXClient(const CXClient&) = delete;
    CXClient& operator=(const CXClient&) = delete;

    bool Connected() const { return m_pConnection != nullptr; }

    // Sends _NET_WM_PING with nStamp to a window, as a window manager does.
    void Ping(xcb_window_t window, uint32_t nStamp);
    // Waits up to nWaitMs for the answer to the ping nStamp; true when it came.
    bool WaitPong(uint32_t nStamp, int nWaitMs);

    // Maps a window of one colour over the rectangle of the screen (root coordinates);
    // Uncover takes it away again, which exposes what lay below.
    void Cover(int x, int y, int cx, int cy, uint32_t nColour);
    void Uncover();

    // The pixels (0xRRGGBB) of a rectangle of a window, row by row; empty on failure.
    std::vector<uint32_t> Pixels(xcb_window_t window, int x, int y, int cx, int cy);
    // The root coordinates of a point of a window.
    bool ToRoot(xcb_window_t window, int x, int y, int& nRootX, int& nRootY);

    // Asks a window to close, as its close button in the window manager's frame does.
    void Close(xcb_window_t window);

    // A press and a release of the first mouse button at a point of a window.
    void Click(xcb_window_t window, int x, int y);
    // A press and a release of a key (an X key code: 36 is Return) in a window.
    void Key(xcb_window_t window, uint8_t nKeyCode);
    // The key of a keysym (0xff0d Return, 0xff09 Tab, 0xff1b Escape, a Latin-1 character),
    // pressed with the modifiers nState (XCB_MOD_MASK_1: Alt) and Shift where the keymap puts
    // the keysym; false when no key of the keymap makes it.
    bool KeySym(xcb_window_t window, uint32_t nKeySym, uint16_t nState = 0);
    // The text's characters key by key, as a keyboard (or a barcode scanner, which is one) types
    // them, with nGapMs between keys; false when a character has no key.
    bool Type(xcb_window_t window, const std::string& strText, int nGapMs = 0);
    // The top-level window (a child of the root) whose WM_NAME is strName; 0 when there is none.
    xcb_window_t FindWindow(const std::string& strName);

    // The work area that a window manager leaves beside its panels (_NET_WORKAREA of the root
    // window); an empty one removes it.
    void SetWorkArea(int x, int y, int cx, int cy);
    // The root window's size.
    void ScreenSize(int& cx, int& cy);

private:
    xcb_atom_t Atom(const char* pszName);
    void Send(xcb_window_t window, uint32_t nMask, const void* pEvent);
    void Sync();
    void SendKey(xcb_window_t window, uint8_t nKeyCode, uint16_t nState);
    // A WM_PROTOCOLS message, as window managers send them.
    void Protocol(xcb_window_t window, xcb_atom_t protocol, uint32_t nStamp);

    xcb_connection_t* m_pConnection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_cover = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    xcb_atom_t m_delete = 0;
    std::vector<uint32_t> m_pongs;
};
