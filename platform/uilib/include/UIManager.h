// The paint manager: one per skinned window. It owns the attached control tree, routes
// window messages to controls, dispatches notifications, keeps timers, fonts, images and
// default attributes, and lays out and paints the tree (double-buffered).
#pragma once
#include "UIBase.h"

namespace DuiLib {

struct UILIB_API TFontInfo {
    HFONT hFont = NULL;
    CDuiString sFontName;
    int iSize = 0;
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
    TEXTMETRIC tm = {};
};

// A decoded image (32-bit premultiplied DIB section), shared by every manager.
struct UILIB_API TImageInfo {
    HBITMAP hBitmap = NULL;
    LPBYTE pBits = nullptr;
    int nX = 0;
    int nY = 0;
    bool alphaChannel = false;
    CDuiString sPath;
};

class UILIB_API CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Binds the manager to its window and registers it in the process-wide list.
    // A manager that is never bound still builds, lays out and renders (tests, templates).
    void Init(HWND hWnd);
    HWND GetPaintWindow() const;
    HDC GetPaintDC() const;
    HWND GetTooltipWindow() const;
    POINT GetMousePos() const;
    SIZE GetClientSize() const;

    // Window-level skin values.
    SIZE GetInitSize();
    void SetInitSize(int cx, int cy);     // resizes an existing window
    void SetInitSize_s(int cx, int cy);   // same as SetInitSize
    RECT& GetSizeBox();
    void SetSizeBox(RECT& rcSizeBox);
    // left/right are insets from the client edges, top/bottom absolute client rows.
    RECT& GetCaptionRect();
    void SetCaptionRect(RECT& rcCaption);
    SIZE GetRoundCorner() const;
    void SetRoundCorner(int cx, int cy);
    SIZE GetMinInfo() const;
    void SetMinInfo(int cx, int cy);
    SIZE GetMaxInfo() const;
    void SetMaxInfo(int cx, int cy);

    // Process-wide paths. The instance path defaults to the folder of the executable
    // (trailing backslash); skin files and image paths are relative to the resource path.
    static HINSTANCE GetInstance();
    static CDuiString GetInstancePath();
    static CDuiString GetCurrentPath();
    static CDuiString GetResourcePath();
    static void SetInstance(HINSTANCE hInst);
    static void SetCurrentPath(LPCTSTR pStrPath);
    static void SetResourcePath(LPCTSTR pStrPath);
    // Number of managers alive in the process (the registry TranslateMessage walks).
    static int GetManagerCount();

    // Fonts, images and default attributes missing here are looked up in the parent.
    bool UseParentResource(CPaintManagerUI* pm);
    CPaintManagerUI* GetParentResource() const;

    DWORD GetDefaultFontColor() const;
    void SetDefaultFontColor(DWORD dwColor);
    DWORD GetDefaultDisabledColor() const;
    void SetDefaultDisabledColor(DWORD dwColor);
    DWORD GetDefaultLinkFontColor() const;
    void SetDefaultLinkFontColor(DWORD dwColor);
    DWORD GetDefaultSelectedBkColor() const;
    void SetDefaultSelectedBkColor(DWORD dwColor);

    TFontInfo* GetDefaultFontInfo();
    void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    HFONT AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    // Skin font by id; the default font when the id is unknown (also in the parents).
    HFONT GetFont(int id);
    HFONT GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    TFontInfo* GetFontInfo(int id);
    TFontInfo* GetFontInfo(HFONT hFont);
    bool FindFont(int id) const;
    bool RemoveFont(int id);
    void RemoveAllFonts();

    // Images by path relative to the resource path (or absolute); decoded once per process.
    const TImageInfo* GetImage(LPCTSTR bitmap);
    const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = NULL, DWORD mask = 0);
    const TImageInfo* AddImage(LPCTSTR bitmap, LPCTSTR type = NULL, DWORD mask = 0);
    bool RemoveImage(LPCTSTR bitmap);
    void RemoveAllImages();

    void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
    LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
    bool RemoveDefaultAttributeList(LPCTSTR pStrControlName);
    void RemoveAllDefaultAttributeList();

    // The tree. AttachDialog makes pControl the root (the manager owns and deletes it).
    bool AttachDialog(CControlUI* pControl);
    CControlUI* GetRoot() const;
    // Sets the manager on a subtree added at run time and registers its names.
    bool InitControls(CControlUI* pControl, CControlUI* pParent = NULL);
    // Forgets every reference to a subtree: focus, hover, capture, names, timers, pending
    // notifications, option groups, tooltip.
    void ReapObjects(CControlUI* pControl);
    // Destroys pControl later, from a posted message (or PumpAsync without a window).
    void AddDelayedCleanup(CControlUI* pControl);
    // Whether pControl is part of this manager's live tree.
    bool IsValidControl(CControlUI* pControl) const;

    bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    CStdPtrArray* GetOptionGroup(LPCTSTR pStrGroupName);
    void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    void RemoveAllOptionGroups();

    CControlUI* GetFocus() const;
    void SetFocus(CControlUI* pControl);
    CControlUI* GetEventClick() const;
    CControlUI* GetEventHover() const;

    // Control timers. The Win32 ids have a low word in 0xF000..0xFFFF (see UIDefine.h).
    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();
    // The Win32 id of a control timer, 0 when none (tests).
    UINT_PTR GetTimerWin32Id(CControlUI* pControl, UINT nTimerID) const;

    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured();

    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    // Sync: the sender's OnNotify delegates, then every notifier of the sender's manager.
    // Async: queued and delivered FIFO after the current message; dropped when the sender
    // left its tree before delivery.
    void SendNotify(TNotifyUI& Msg, bool bAsync = false);
    void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool bAsync = false);

    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
    bool AddMessageFilter(IMessageFilterUI* pFilter);
    bool RemoveMessageFilter(IMessageFilterUI* pFilter);

    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindControl(LPCTSTR pstrName) const;
    CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
    CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);

    // Layout and paint.
    void NeedUpdate();
    // A layout is due because of a control that shows `rcChanged` (client coordinates): only that
    // part is painted again, besides what the layout moves. An empty rectangle means the whole
    // window, as NeedUpdate().
    void NeedUpdate(const RECT& rcChanged);
    bool IsUpdateNeeded() const;
    void Invalidate();
    void Invalidate(RECT& rcItem);
    // Lays the tree out now when something asked for it (GetPos consumers, hidden windows).
    void UpdateLayout();

    // Called by the window procedure; false when the message is not the manager's.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    // Offers queued messages addressed to native child windows of managed windows (the
    // native edit, ActiveX windows) to the pre-message filters of the owning managers.
    static bool TranslateMessage(const LPMSG pMsg);
    static void MessageLoop();
    // Remembers that the window consumed a key-down, so the WM_CHAR it produces is dropped.
    void SkipNextChar();

    // Test support: a client size for a manager without (or with a hidden) window, async
    // delivery without a message loop, and off-screen rendering into a 32-bit DIB section.
    void SetClientSizeForTest(int cx, int cy);
    int PumpAsync();
    HBITMAP RenderToBitmap(int cx, int cy);
    // Moves the hover to pControl (leave to the old one, enter to the new) as the mouse would.
    void SetTestHover(CControlUI* pControl, POINT pt);
    void SetTestMouse(POINT pt);

    // Used by controls.
    void AddNameToMap(CControlUI* pControl);
    void RemoveNameFromMap(CControlUI* pControl);
    DWORD GetTimestamp() const;

    // Internal state of the toolkit (not for use outside it).
    struct Impl;
    Impl* m_p;
};

} // namespace DuiLib
