// Message maps: a static table per class that routes window messages and commands to handlers.
#pragma once

#include "framework/WinUser.h"

// Builds one static table of routes per class out of macros. BEGIN_MESSAGE_MAP opens the table,
// the ON_ macros add entries, and END_MESSAGE_MAP ends it and links it to the base class's map, so
// they must be used in that order for a class that has DECLARE_MESSAGE_MAP. The virtual
// GetMessageMap gives the map of an object's own class, and pfnGetBaseMap leads from there towards
// the root. Each entry's thunk turns the CCmdTarget pointer back into the class and calls its
// handler.
class CCmdTarget;

// One route: a message (for WM_COMMAND also the notification code and a control-ID range)
// and the thunk that calls the handler with the message's arguments unpacked.
struct CMessageMapEntry
{
    UINT nMessage;
    UINT nCode;
    // The range includes both ends; the command macros below set both to the same ID, and the
    // other macros leave them 0.
    UINT nID;
    UINT nLastID;
    // A plain function pointer is enough because the thunk lambdas capture nothing.
    LRESULT (*pfnThunk)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);
};

struct CMessageMap
{
    // A function rather than a pointer to the map: the base's map is a static inside that
    // function, so it is set up by the time the call returns, whatever the order in which source
    // files are initialised.
    const CMessageMap* (*pfnGetBaseMap)();
    const CMessageMapEntry* pEntries; // ends with an entry whose thunk is null
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const CMessageMap* GetThisMessageMap();                                                 \
    const CMessageMap* GetMessageMap() const override;

// The thunks are lambdas inside the class's own static function, so they may call its
// protected handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const CMessageMap* theClass::GetMessageMap() const                                             \
    {                                                                                              \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const CMessageMap* theClass::GetThisMessageMap()                                               \
    {                                                                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        typedef baseClass TheBaseClass;                                                            \
        static const CMessageMapEntry s_entries[] = {

#define END_MESSAGE_MAP()                                                                          \
    {                                                                                              \
        0, 0, 0, 0, nullptr                                                                        \
    }                                                                                              \
    }                                                                                              \
    ;                                                                                              \
    static const CMessageMap s_map = {&TheBaseClass::GetThisMessageMap, &s_entries[0]};            \
    return &s_map;                                                                                 \
    }

#define AFX_THUNK(call)                                                                            \
    [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT                               \
    {                                                                                              \
        ThisClass* pThis = static_cast<ThisClass*>(pTarget);                                       \
        (void)pThis;                                                                               \
        (void)wParam;                                                                              \
        (void)lParam;                                                                              \
        call;                                                                                      \
    }

#define ON_COMMAND(id, memberFxn)                                                                  \
    {                                                                                              \
        WM_COMMAND, 0, (UINT)(id), (UINT)(id), AFX_THUNK((pThis->*(memberFxn))(); return 0)        \
    }                                                                                              \
    ,

#define ON_CONTROL(code, id, memberFxn)                                                            \
    {                                                                                              \
        WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id),                                          \
            AFX_THUNK((pThis->*(memberFxn))(); return 0)                                           \
    }                                                                                              \
    ,

// A notification of any control from id to idLast, to a handler void OnX(UINT nID).
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)                                              \
    {                                                                                              \
        WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(idLast),                                      \
            AFX_THUNK((pThis->*(memberFxn))(static_cast<UINT>(LOWORD(wParam))); return 0)          \
    }                                                                                              \
    ,

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)

// Any message, to a handler LRESULT OnX(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                             \
    {(UINT)(message), 0, 0, 0, AFX_THUNK(return (pThis->*(memberFxn))(wParam, lParam))},

#define ON_WM_TIMER()                                                                              \
    {                                                                                              \
        WM_TIMER, 0, 0, 0, AFX_THUNK(pThis->OnTimer(static_cast<UINT_PTR>(wParam)); return 0)      \
    }                                                                                              \
    ,

#define ON_WM_PAINT()                                                                              \
    {                                                                                              \
        WM_PAINT, 0, 0, 0, AFX_THUNK(pThis->OnPaint(); return 0)                                   \
    }                                                                                              \
    ,

#define ON_WM_SYSCOMMAND()                                                                         \
    {                                                                                              \
        WM_SYSCOMMAND, 0, 0, 0,                                                                    \
            AFX_THUNK(pThis->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0)            \
    }                                                                                              \
    ,

#define ON_WM_QUERYDRAGICON()                                                                      \
    {WM_QUERYDRAGICON, 0, 0, 0,                                                                    \
     AFX_THUNK(return reinterpret_cast<LRESULT>(pThis->OnQueryDragIcon()))},

// The root of every map: routes nothing by itself.
class CCmdTarget
{
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the first handler for the message in this class's map or its bases'; false if none.
    BOOL RouteMessage(UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // WM_COMMAND routing: true when some map of this object handled the command.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    // Declared by hand because the override in DECLARE_MESSAGE_MAP would have no base function
    // here. It is static so that a derived class's map can take its address as the base link.
    static const CMessageMap* GetThisMessageMap();
    virtual const CMessageMap* GetMessageMap() const;
};
