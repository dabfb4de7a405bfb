// Utilities every part of the toolkit uses: the string, the pointer array, delegates and
// event sources, the resource name holder, and the window class wrapper CWindowWnd.
#pragma once
#include "UIDefine.h"
#include <string>
#include <vector>

namespace DuiLib {

// A small wide string. Passed by value and returned across the DLL boundary; the C++
// run time is shared by every library of the process.
class UILIB_API CDuiString {
public:
    CDuiString() {}
    CDuiString(LPCTSTR s) : m_s(s ? s : L"") {}
    CDuiString(LPCTSTR s, int len) : m_s(s ? std::wstring(s, len < 0 ? wcslen(s) : (size_t)len) : std::wstring()) {}
    CDuiString(TCHAR ch) : m_s(1, ch) {}
    CDuiString(const std::wstring& s) : m_s(s) {}

    void Empty() { m_s.clear(); }
    int GetLength() const { return (int)m_s.size(); }
    bool IsEmpty() const { return m_s.empty(); }
    TCHAR GetAt(int i) const { return (i >= 0 && i < GetLength()) ? m_s[i] : 0; }
    void SetAt(int i, TCHAR ch) { if (i >= 0 && i < GetLength()) m_s[i] = ch; }
    void Append(LPCTSTR s) { if (s) m_s += s; }
    void Assign(LPCTSTR s, int len = -1) { *this = CDuiString(s, len); }
    LPCTSTR GetData() const { return m_s.c_str(); }
    operator LPCTSTR() const { return m_s.c_str(); }
    const std::wstring& Str() const { return m_s; }
    std::wstring& Str() { return m_s; }

    TCHAR operator[](int i) const { return GetAt(i); }
    CDuiString& operator=(LPCTSTR s) { m_s = s ? s : L""; return *this; }
    CDuiString& operator=(TCHAR ch) { m_s.assign(1, ch); return *this; }
    CDuiString& operator+=(LPCTSTR s) { Append(s); return *this; }
    CDuiString& operator+=(const CDuiString& s) { m_s += s.m_s; return *this; }
    CDuiString& operator+=(TCHAR ch) { m_s += ch; return *this; }
    CDuiString operator+(LPCTSTR s) const { CDuiString r(*this); r += s; return r; }
    CDuiString operator+(const CDuiString& s) const { CDuiString r(*this); r += s; return r; }
    bool operator==(LPCTSTR s) const { return Compare(s) == 0; }
    bool operator!=(LPCTSTR s) const { return Compare(s) != 0; }
    bool operator<(LPCTSTR s) const { return Compare(s) < 0; }

    int Compare(LPCTSTR s) const { return wcscmp(m_s.c_str(), s ? s : L""); }
    int CompareNoCase(LPCTSTR s) const { return _wcsicmp(m_s.c_str(), s ? s : L""); }
    void MakeUpper();
    void MakeLower();
    CDuiString Left(int n) const;
    CDuiString Mid(int pos, int n = -1) const;
    CDuiString Right(int n) const;
    int Find(TCHAR ch, int start = 0) const;
    int Find(LPCTSTR s, int start = 0) const;
    int ReverseFind(TCHAR ch) const;
    int Replace(LPCTSTR from, LPCTSTR to);
    int __cdecl Format(LPCTSTR fmt, ...);

private:
    std::wstring m_s;
};

inline CDuiString operator+(LPCTSTR a, const CDuiString& b) { return CDuiString(a) + b; }

// A growable array of raw pointers (containers keep their children in one).
class UILIB_API CStdPtrArray {
public:
    CStdPtrArray() {}
    void Empty() { m_v.clear(); }
    bool IsEmpty() const { return m_v.empty(); }
    int GetSize() const { return (int)m_v.size(); }
    int Find(LPVOID p) const;
    bool Add(LPVOID p) { m_v.push_back(p); return true; }
    bool SetAt(int i, LPVOID p);
    bool InsertAt(int i, LPVOID p);
    bool Remove(int i);
    LPVOID GetAt(int i) const { return (i >= 0 && i < GetSize()) ? m_v[i] : nullptr; }
    LPVOID operator[](int i) const { return GetAt(i); }
    LPVOID* GetData() { return m_v.empty() ? nullptr : m_v.data(); }

private:
    std::vector<LPVOID> m_v;
};

// A resource named by a string or an integer id (MAKEINTRESOURCE style).
class UILIB_API STRINGorID {
public:
    STRINGorID(LPCTSTR s) : m_lpstr(s) {}
    STRINGorID(UINT id) : m_lpstr(MAKEINTRESOURCE(id)) {}
    LPCTSTR m_lpstr;
};

// Delegates: a handler bool(void* param) bound to an object or a free function.
// Notifications pass a TNotifyUI* as param.
class UILIB_API CDelegateBase {
public:
    CDelegateBase(void* pObject, const void* pFn, size_t fnSize);
    CDelegateBase(const CDelegateBase& rhs);
    virtual ~CDelegateBase() {}
    bool Equals(const CDelegateBase& rhs) const;
    bool operator()(void* param) { return Invoke(param); }
    virtual CDelegateBase* Copy() const = 0;

protected:
    void* GetObject() const { return m_pObject; }
    const void* GetFn() const { return m_fn; }
    virtual bool Invoke(void* param) = 0;

private:
    void* m_pObject;
    size_t m_fnSize;
    alignas(void*) unsigned char m_fn[16];
};

class CDelegateStatic : public CDelegateBase {
public:
    typedef bool (*Fn)(void*);
    explicit CDelegateStatic(Fn pFn) : CDelegateBase(nullptr, &pFn, sizeof(pFn)) {}
    CDelegateBase* Copy() const override { return new CDelegateStatic(*this); }
protected:
    bool Invoke(void* param) override { return (*static_cast<const Fn*>(GetFn()))(param); }
};

template <class O, class T>
class CDelegate : public CDelegateBase {
public:
    typedef bool (T::*Fn)(void*);
    static_assert(sizeof(Fn) <= 16, "member function pointer too large");
    CDelegate(O* pObj, Fn pFn) : CDelegateBase(pObj, &pFn, sizeof(pFn)) {}
    CDelegateBase* Copy() const override { return new CDelegate(*this); }
protected:
    bool Invoke(void* param) override {
        O* pObject = static_cast<O*>(GetObject());
        Fn pFn = *static_cast<const Fn*>(GetFn());
        return (pObject->*pFn)(param);
    }
};

template <class O, class T>
CDelegate<O, T> MakeDelegate(O* pObject, bool (T::*pFn)(void*)) {
    return CDelegate<O, T>(pObject, pFn);
}
inline CDelegateStatic MakeDelegate(bool (*pFn)(void*)) { return CDelegateStatic(pFn); }

// A list of delegates. Calling it calls every delegate in the order they were added,
// over a snapshot, so a handler may add or remove handlers (or remove its control).
class UILIB_API CEventSource {
public:
    CEventSource() {}
    ~CEventSource();
    CEventSource(const CEventSource&) = delete;
    CEventSource& operator=(const CEventSource&) = delete;
    operator bool() const { return !m_delegates.empty(); }
    void operator+=(const CDelegateBase& d);
    void operator+=(bool (*pFn)(void*));
    void operator-=(const CDelegateBase& d);
    void operator-=(bool (*pFn)(void*));
    // Returns false when any handler returned false.
    bool operator()(void* param);
    int GetCount() const { return (int)m_delegates.size(); }

private:
    std::vector<CDelegateBase*> m_delegates;
};

// A thin wrapper of a Win32 window. Create registers the class named by
// GetWindowClassName (reusing it when already registered) and binds the object to the
// handle at WM_NCCREATE; OnFinalMessage runs once after WM_NCDESTROY with the handle cleared.
class UILIB_API CWindowWnd {
public:
    CWindowWnd();

    // Shows (and activates when bTakeFocus) or hides the window.
    virtual void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual LPCTSTR GetSuperClassName() const;
    virtual UINT GetClassStyle() const;
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);
    virtual ~CWindowWnd();

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    bool RegisterWindowClass();
    bool RegisterSuperclass();

    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                HMENU hMenu = NULL);
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
                int cy = CW_USEDEFAULT, HMENU hMenu = NULL);
    HWND Subclass(HWND hWnd);
    void Unsubclass();

    // Posts WM_CLOSE (nRet in wParam): never destroys synchronously, so a window may close
    // itself from inside one of its own notifications.
    void Close(UINT nRet = IDOK);
    // Centres on the owner (or parent), else on the work area of the nearest monitor,
    // and keeps the window inside that work area.
    void CenterWindow();
    void SetIcon(UINT nRes);
    void ResizeClient(int cx = -1, int cy = -1);

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0L);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0L);

protected:
    static LRESULT CALLBACK __WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK __ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd;
    WNDPROC m_OldWndProc;
    bool m_bSubclassed;
};

} // namespace DuiLib
