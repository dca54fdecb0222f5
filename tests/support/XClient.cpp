// The test's own Xvfb and a second X client over libxcb.
#include "tests/support/XClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Monotonic time, so a change of the wall clock cannot stretch or cut short the deadline in
// WaitPong.
long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
} // namespace

// Forks and runs Xvfb, then blocks until it reports a display number through a pipe. The write end
// stays open across exec because pipe() sets no close-on-exec flag, and its number goes to the
// server as the -displayfd argument. On failure to make the pipe, to fork or to run the server,
// Display() stays empty, so test it before connecting.
CXvfb::CXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string strFd = std::to_string(fds[1]);
    m_nPid = fork();
    if (m_nPid == 0)
    {
        // The server goes with the test, however the test ends; its chatter stays out.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int nNull = open("/dev/null", O_RDWR);
        dup2(nNull, 0);
        dup2(nNull, 1);
        dup2(nNull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", strFd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // _exit leaves without running the exit handlers or flushing the stdio buffers that the
        // child copied from the test.
        _exit(127);
    }
    // The parent must drop its own write end. Otherwise a server that dies early would leave the
    // pipe open, and the loop below would wait out its time-out instead of seeing end of file.
    close(fds[1]);
    if (m_nPid < 0)
    {
        close(fds[0]);
        return;
    }
    // The server writes its display number when it is ready for clients.
    std::string strNumber;
    pollfd pfd{fds[0], POLLIN, 0};
    char c = 0;
    // The 10 seconds apply to each wait for a byte, not to the whole start. A server that writes
    // "99" and a newline gives the display ":99"; end of file ends the loop as well.
    while (poll(&pfd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        strNumber += c;
    close(fds[0]);
    if (!strNumber.empty())
        m_strDisplay = ":" + strNumber;
}

CXvfb::~CXvfb()
{
    // m_nPid is still -1 when pipe or fork failed, and kill(-1) would signal every process the
    // user may signal.
    if (m_nPid > 0)
    {
        kill(m_nPid, SIGTERM);
        // Reaps the child, so that no zombie stays and the server is gone when the destructor
        // returns.
        waitpid(m_nPid, nullptr, 0);
    }
}

// On failure m_pConnection stays null and Connected() is false. The other methods use the
// connection without testing it, so callers check Connected() first.
CXClient::CXClient(const std::string& strDisplay)
{
    xcb_connection_t* pConnection = xcb_connect(strDisplay.c_str(), nullptr);
    if (xcb_connection_has_error(pConnection))
    {
        // xcb_connect returns an object even when it fails, and that object has to be released
        // too.
        xcb_disconnect(pConnection);
        return;
    }
    m_pConnection = pConnection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data->root;
    m_protocols = Atom("WM_PROTOCOLS");
    m_ping = Atom("_NET_WM_PING");
    m_delete = Atom("WM_DELETE_WINDOW");
    // Answers to pings go to the root window, to whoever listens there.
    const uint32_t nMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_pConnection, m_root, XCB_CW_EVENT_MASK, &nMask);
    xcb_flush(m_pConnection);
}

CXClient::~CXClient()
{
    if (m_pConnection != nullptr)
        xcb_disconnect(m_pConnection);
}

// A round trip to the server. The 0 (only_if_exists) makes the server create an atom that it does
// not know yet; XCB_ATOM_NONE comes back only when the request fails.
xcb_atom_t CXClient::Atom(const char* pszName)
{
    xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
        m_pConnection,
        xcb_intern_atom(m_pConnection, 0, static_cast<uint16_t>(strlen(pszName)), pszName),
        nullptr);
    xcb_atom_t atom = pReply != nullptr ? pReply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(pReply);
    return atom;
}

// pEvent must point to at least 32 bytes, the fixed size of an X event, which the event structures
// passed here have. With an empty nMask the server hands the event to the client that created the
// window, whatever events that client selected. The flush is needed because xcb otherwise keeps
// the request in its buffer.
void CXClient::Send(xcb_window_t window, uint32_t nMask, const void* pEvent)
{
    char event[32] = {};
    memcpy(event, pEvent, sizeof event);
    xcb_send_event(m_pConnection, 0, window, nMask, event);
    xcb_flush(m_pConnection);
}

void CXClient::Sync()
{
    // A round trip: the server has done all that was sent before.
    free(xcb_get_input_focus_reply(m_pConnection, xcb_get_input_focus(m_pConnection), nullptr));
}

void CXClient::Protocol(xcb_window_t window, xcb_atom_t protocol, uint32_t nStamp)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_protocols;
    event.data.data32[0] = protocol;
    event.data.data32[1] = nStamp;
    // A ping carries its window here, so that the answer tells which window it is for; a close
    // request carries it as well.
    event.data.data32[2] = window;
    Send(window, XCB_EVENT_MASK_NO_EVENT, &event);
}

void CXClient::Ping(xcb_window_t window, uint32_t nStamp)
{
    Protocol(window, m_ping, nStamp);
}

void CXClient::Close(xcb_window_t window)
{
    Protocol(window, m_delete, XCB_CURRENT_TIME);
}

// Collects every pong that has come into m_pongs and looks for nStamp there, so answers may arrive
// in another order than the calls. Stamps are not removed once found: a reused stamp would match
// its old answer at once, so give each ping a new one.
bool CXClient::WaitPong(uint32_t nStamp, int nWaitMs)
{
    const long nDeadline = NowMs() + nWaitMs;
    for (;;)
    {
        // Empties xcb's own queue before polling the socket. Waiting for a reply, as in Sync, may
        // already have read events into that queue, and poll would not wake for those.
        while (xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pConnection))
        {
            // The top bit of the type marks an event sent by a client, as a pong is, so it is
            // masked off before comparing.
            if ((pEvent->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
            {
                auto* pMessage = reinterpret_cast<xcb_client_message_event_t*>(pEvent);
                if (pMessage->type == m_protocols && pMessage->data.data32[0] == m_ping)
                    m_pongs.push_back(pMessage->data.data32[1]);
            }
            free(pEvent);
        }
        for (uint32_t nPong : m_pongs)
            if (nPong == nStamp)
                return true;
        const long nLeft = nDeadline - NowMs();
        // Tested after the search, so nWaitMs of 0 still finds a pong that is already here. A
        // broken connection ends the wait, since poll would return at once and the loop would
        // spin.
        if (nLeft <= 0 || xcb_connection_has_error(m_pConnection))
            return false;
        pollfd pfd{xcb_get_file_descriptor(m_pConnection), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(nLeft));
    }
}

// Keeps one cover at a time: a second call removes the first. The window is mapped when this
// returns, but the programs below may not have reacted yet.
void CXClient::Cover(int x, int y, int cx, int cy, uint32_t nColour)
{
    Uncover();
    m_cover = xcb_generate_id(m_pConnection);
    const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data;
    // The values must follow the order of their mask bits: background pixel first, then
    // override-redirect, which keeps a window manager from framing or moving the cover.
    const uint32_t values[] = {nColour, 1};
    xcb_create_window(m_pConnection, XCB_COPY_FROM_PARENT, m_cover, m_root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(cx), static_cast<uint16_t>(cy),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, pScreen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_pConnection, m_cover);
    Sync();
}

void CXClient::Uncover()
{
    if (m_cover == 0)
        return;
    xcb_destroy_window(m_pConnection, m_cover);
    m_cover = 0;
    Sync();
}

std::vector<uint32_t> CXClient::Pixels(xcb_window_t window, int x, int y, int cx, int cy)
{
    std::vector<uint32_t> pixels;
    xcb_get_image_reply_t* pReply = xcb_get_image_reply(
        m_pConnection,
        xcb_get_image(m_pConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(cx), static_cast<uint16_t>(cy),
                      ~0u),
        nullptr);
    if (pReply == nullptr)
        return pixels;
    // Depth 24 in 32-bit units, as Xvfb's screen here has it.
    const int nBytes = xcb_get_image_data_length(pReply);
    // Any other length means another pixel layout, and the result stays empty. A 10 by 5 rectangle
    // must give 200 bytes.
    if (nBytes == cx * cy * 4)
    {
        pixels.resize(static_cast<size_t>(cx) * static_cast<size_t>(cy));
        memcpy(pixels.data(), xcb_get_image_data(pReply), static_cast<size_t>(nBytes));
        // Clears the unused top byte, so that 0xff336699 compares equal to 0x336699.
        for (uint32_t& nPixel : pixels)
            nPixel &= 0xffffff;
    }
    free(pReply);
    return pixels;
}

// On failure nRootX and nRootY keep the caller's values; Click relies on this and sets them to 0
// first.
bool CXClient::ToRoot(xcb_window_t window, int x, int y, int& nRootX, int& nRootY)
{
    xcb_translate_coordinates_reply_t* pReply = xcb_translate_coordinates_reply(
        m_pConnection,
        xcb_translate_coordinates(m_pConnection, window, m_root, static_cast<int16_t>(x),
                                  static_cast<int16_t>(y)),
        nullptr);
    if (pReply == nullptr)
        return false;
    nRootX = pReply->dst_x;
    nRootY = pReply->dst_y;
    free(pReply);
    return true;
}

// Sends the events straight to the window without moving the pointer, so the window must be the
// one that handles the click itself, not a parent of it.
void CXClient::Click(xcb_window_t window, int x, int y)
{
    int nRootX = 0, nRootY = 0;
    ToRoot(window, x, y, nRootX, nRootY);
    for (uint8_t nType : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)})
    {
        xcb_button_press_event_t event{};
        event.response_type = nType;
        event.detail = 1;
        event.time = XCB_CURRENT_TIME;
        event.root = m_root;
        event.event = window;
        event.child = XCB_NONE;
        event.root_x = static_cast<int16_t>(nRootX);
        event.root_y = static_cast<int16_t>(nRootY);
        event.event_x = static_cast<int16_t>(x);
        event.event_y = static_cast<int16_t>(y);
        // The state is that from before the event: no button at the press, button 1 held at the
        // release.
        event.state = nType == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        event.same_screen = 1;
        Send(window, XCB_EVENT_MASK_NO_EVENT, &event);
    }
}

void CXClient::Key(xcb_window_t window, uint8_t nKeyCode)
{
    SendKey(window, nKeyCode, 0);
}

void CXClient::SendKey(xcb_window_t window, uint8_t nKeyCode, uint16_t nState)
{
    for (uint8_t nType : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)})
    {
        xcb_key_press_event_t event{};
        event.response_type = nType;
        event.detail = nKeyCode;
        event.time = XCB_CURRENT_TIME;
        event.root = m_root;
        event.event = window;
        event.child = XCB_NONE;
        event.state = nState;
        event.same_screen = 1;
        Send(window, XCB_EVENT_MASK_NO_EVENT, &event);
    }
}

bool CXClient::KeySym(xcb_window_t window, uint32_t nKeySym, uint16_t nState)
{
    const xcb_setup_t* pSetup = xcb_get_setup(m_pConnection);
    const uint8_t nFirst = pSetup->min_keycode;
    // Key codes 8 to 255 give 248 keys, which fits the request's 8-bit count.
    const uint8_t nCount = static_cast<uint8_t>(pSetup->max_keycode - nFirst + 1);
    xcb_get_keyboard_mapping_reply_t* pReply = xcb_get_keyboard_mapping_reply(
        m_pConnection, xcb_get_keyboard_mapping(m_pConnection, nFirst, nCount), nullptr);
    if (pReply == nullptr)
        return false;
    const xcb_keysym_t* pSyms = xcb_get_keyboard_mapping_keysyms(pReply);
    const int nPerKey = pReply->keysyms_per_keycode;
    bool bFound = false;
    // The first column is the key alone, the second with Shift.
    for (int nKey = 0; nKey < nCount && !bFound; ++nKey)
        for (int nColumn = 0; nColumn < nPerKey && nColumn < 2 && !bFound; ++nColumn)
            if (pSyms[nKey * nPerKey + nColumn] == nKeySym)
            {
                bFound = true;
                SendKey(window, static_cast<uint8_t>(nFirst + nKey),
                        static_cast<uint16_t>(nState | (nColumn == 1 ? XCB_MOD_MASK_SHIFT : 0)));
            }
    free(pReply);
    return bFound;
}

// Stops at the first character without a key; those before it have already been sent.
bool CXClient::Type(xcb_window_t window, const std::string& strText, int nGapMs)
{
    for (const char c : strText)
    {
        // Latin-1 keysyms equal their character codes. Without the cast, a char above 0x7f could
        // turn negative and become a huge keysym.
        if (!KeySym(window, static_cast<unsigned char>(c)))
            return false;
        if (nGapMs > 0)
        {
            // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000
            // ns.
            timespec ts{nGapMs / 1000, (nGapMs % 1000) * 1000000L};
            nanosleep(&ts, nullptr);
        }
    }
    return true;
}

xcb_window_t CXClient::FindWindow(const std::string& strName)
{
    xcb_query_tree_reply_t* pTree =
        xcb_query_tree_reply(m_pConnection, xcb_query_tree(m_pConnection, m_root), nullptr);
    if (pTree == nullptr)
        return 0;
    xcb_window_t found = 0;
    const xcb_window_t* pChildren = xcb_query_tree_children(pTree);
    for (int i = 0; i < xcb_query_tree_children_length(pTree) && found == 0; ++i)
    {
        // Reads up to 256 units of 4 bytes, so a name longer than 1024 bytes does not match. The
        // reply is null when the window went away after the tree was read, and the search goes on.
        xcb_get_property_reply_t* pName =
            xcb_get_property_reply(m_pConnection,
                                   xcb_get_property(m_pConnection, 0, pChildren[i],
                                                    XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
                                   nullptr);
        if (pName != nullptr)
        {
            const std::string strValue(static_cast<const char*>(xcb_get_property_value(pName)),
                                       static_cast<size_t>(xcb_get_property_value_length(pName)));
            if (strValue == strName)
                found = pChildren[i];
            free(pName);
        }
    }
    free(pTree);
    return found;
}

void CXClient::SetWorkArea(int x, int y, int cx, int cy)
{
    const xcb_atom_t area = Atom("_NET_WORKAREA");
    if (cx <= 0 || cy <= 0)
        xcb_delete_property(m_pConnection, m_root, area);
    else
    {
        const uint32_t values[4] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                    static_cast<uint32_t>(cx), static_cast<uint32_t>(cy)};
        // 32 is the bits per item and 4 the number of items, not of bytes.
        xcb_change_property(m_pConnection, XCB_PROP_MODE_REPLACE, m_root, area, XCB_ATOM_CARDINAL,
                            32, 4, values);
    }
    Sync();
}

void CXClient::ScreenSize(int& cx, int& cy)
{
    // Both stay 0 when the server gives no answer.
    cx = cy = 0;
    xcb_get_geometry_reply_t* pReply =
        xcb_get_geometry_reply(m_pConnection, xcb_get_geometry(m_pConnection, m_root), nullptr);
    if (pReply == nullptr)
        return;
    cx = pReply->width;
    cy = pReply->height;
    free(pReply);
}
