// The project's one set of scoped Win32 holders. Every handle, GDI object, DC, selection,
// registry key, internet handle, COM pointer and module lives in one of these, so an early
// return on an error path frees it; CloseHandle or DeleteObject by hand should be rare.
// Header-only: a holder that is never used pulls in no import.
#pragma once
#include <windows.h>
#include <wininet.h>
#include <unknwn.h>
#include <utility>

namespace zq {

// A unique owner of a value of `Traits::Type`; Traits gives the empty value, the test for
// a value worth freeing and the free function.
template <class Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;
    UniqueResource() = default;
    explicit UniqueResource(Type h) : m_h(h) {}
    ~UniqueResource() { reset(); }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& o) noexcept : m_h(o.release()) {}
    UniqueResource& operator=(UniqueResource&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    Type get() const { return m_h; }
    void reset(Type h = Traits::Empty()) {
        Type old = m_h;
        m_h = h;
        if (Traits::Valid(old)) Traits::Free(old);
    }
    Type release() {
        Type h = m_h;
        m_h = Traits::Empty();
        return h;
    }
    // For functions that hand a new value out through a pointer; the old one is freed first.
    Type* put() {
        reset();
        return &m_h;
    }
    explicit operator bool() const { return Traits::Valid(m_h); }

private:
    Type m_h = Traits::Empty();
};

namespace traits {
// Kernel handles: both null and INVALID_HANDLE_VALUE mean "none", since CreateFile and
// snapshots give the latter and most others the former.
struct Handle {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h && h != INVALID_HANDLE_VALUE; }
    static void Free(Type h) { CloseHandle(h); }
};
struct FindHandle {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool Valid(Type h) { return h && h != INVALID_HANDLE_VALUE; }
    static void Free(Type h) { FindClose(h); }
};
template <class T>
struct GdiObject {
    using Type = T;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Free(Type h) { DeleteObject(h); }
};
struct MemoryDC {
    using Type = HDC;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Free(Type h) { DeleteDC(h); }
};
struct RegKey {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Free(Type h) { RegCloseKey(h); }
};
struct InternetHandle {
    using Type = HINTERNET;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Free(Type h) { InternetCloseHandle(h); }
};
struct Module {
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Free(Type h) { FreeLibrary(h); }
};
struct Icon {
    using Type = HICON;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Free(Type h) { DestroyIcon(h); }
};
struct GlobalMemory {
    using Type = HGLOBAL;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Free(Type h) { GlobalFree(h); }
};
}  // namespace traits

using UniqueHandle = UniqueResource<traits::Handle>;
using UniqueFind = UniqueResource<traits::FindHandle>;
template <class T>
using GdiObject = UniqueResource<traits::GdiObject<T>>;
using UniqueBitmap = GdiObject<HBITMAP>;
using UniqueFont = GdiObject<HFONT>;
using UniqueBrush = GdiObject<HBRUSH>;
using UniquePen = GdiObject<HPEN>;
using UniqueRegion = GdiObject<HRGN>;
using MemoryDC = UniqueResource<traits::MemoryDC>;
using RegKey = UniqueResource<traits::RegKey>;
using InternetHandle = UniqueResource<traits::InternetHandle>;
using UniqueModule = UniqueResource<traits::Module>;
using UniqueIcon = UniqueResource<traits::Icon>;
using UniqueGlobal = UniqueResource<traits::GlobalMemory>;

// A DC of a window from GetDC, given back with ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND hwnd) : m_hwnd(hwnd), m_dc(GetDC(hwnd)) {}
    ~WindowDC() {
        if (m_dc) ReleaseDC(m_hwnd, m_dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// An object selected into a DC for one scope; the previous object goes back at the end.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(dc && obj ? SelectObject(dc, obj) : nullptr) {}
    ~SelectedObject() {
        if (m_old) SelectObject(m_dc, m_old);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// A COM pointer holding one reference.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds (as from a factory's out pointer).
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    // Adds a reference of its own.
    explicit ComPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { reset(); }
    void reset() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T** put() {
        reset();
        return &m_p;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    T* detach() { return std::exchange(m_p, nullptr); }
    // QueryInterface into another holder; empty when the object lacks the interface.
    template <class U>
    ComPtr<U> As(REFIID iid) const {
        ComPtr<U> out;
        if (m_p) m_p->QueryInterface(iid, out.put_void());
        return out;
    }

private:
    T* m_p = nullptr;
};

}  // namespace zq
