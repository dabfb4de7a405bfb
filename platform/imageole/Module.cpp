/*
 * Hands out the server's objects and decides when the library may be unloaded. COM enters through
 * DllGetClassObject and gets the one static factory, which picks a callback or a picture from the
 * interface asked for. Two counts keep the library loaded: g_objects, changed under g_gdiplusLock
 * together with the start and stop of GDI+, and g_locks, which adds up factory references and
 * LockServer calls. DllCanUnloadNow agrees once both are zero.
 */
#include "platform/imageole/Module.h"

#include <richedit.h>
#include <richole.h>
#include <gdiplus.h>

#include <atomic>
#include <mutex>

#include "platform/imageole/ImageOle.h"
#include "platform/imageole/PictureObject.h"
#include "platform/imageole/OleCallback.h"
#include "platform/imageole/Registration.h"

namespace imageole {
namespace {

HMODULE g_module = nullptr;
std::atomic<LONG> g_locks{0};
// Guards the object count and the GDI+ token as one, so a first object made on one thread cannot
// overlap the shutdown by a last object on another.
std::mutex g_gdiplusLock;
LONG g_objects = 0;
ULONG_PTR g_gdiplusToken = 0;

// The one factory of the one class: IImageOleCallback (or the rich edit's callback interface)
// gives a callback, everything else a picture.
class ClassFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is static; its references keep the server loaded like a lock.
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++g_locks); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--g_locks); }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (riid == IID_IImageOleCallback || riid == IID_IRichEditOleCallback) {
            return OleCallback::Create(riid, ppv);
        }
        return PictureObject::Create(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) ++g_locks; else --g_locks;
        return S_OK;
    }
};

ClassFactory g_factory;

}  // namespace

HMODULE ModuleHandle() { return g_module; }

std::wstring ModulePath() {
    // GetModuleFileNameW returns the buffer's size when it had to cut the path, so only a smaller
    // result is complete. Otherwise the buffer doubles, from 260 to 520 and so on.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(g_module, &path[0], DWORD(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ModuleFolder() {
    const std::wstring path = ModulePath();
    const size_t cut = path.find_last_of(L'\\');
    // The folder carries no trailing backslash; a name appended to it must begin with one, as the
    // loading picture's does.
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

void ObjectCreated() {
    std::lock_guard<std::mutex> lock(g_gdiplusLock);
    if (g_objects++ == 0) {
        Gdiplus::GdiplusStartupInput input;
        // A failed start leaves the token at 0, which makes the last object skip the shutdown.
        if (Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) != Gdiplus::Ok) g_gdiplusToken = 0;
    }
}

void ObjectDestroyed() {
    std::lock_guard<std::mutex> lock(g_gdiplusLock);
    if (--g_objects == 0 && g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
}

LONG LiveObjects() {
    std::lock_guard<std::mutex> lock(g_gdiplusLock);
    return g_objects;
}

}  // namespace imageole

using namespace imageole;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_ImageOle) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return (LiveObjects() == 0 && g_locks == 0) ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return RegisterServer(ModulePath()); }

STDAPI DllUnregisterServer() { return UnregisterServer(); }
