// The holders of the capture's GDI objects, DCs and GDI+ objects. They are the project's
// scoped holders with one addition: each counts the objects it keeps alive, so a test can
// see that a capture leaves none behind however its dialog ends (GetGuiResources cannot
// tell under every platform layer).
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <atomic>

#include "common/WinHandles.h"

namespace grablet {

// Live GDI objects and memory DCs made by this library and not yet freed or handed over.
std::atomic<int>& LiveGdiObjects();

template <class Base>
struct CountedTraits : Base {
    static void Free(typename Base::Type h) {
        Base::Free(h);
        --LiveGdiObjects();
    }
};

template <class Base>
class Counted : public zq::UniqueResource<CountedTraits<Base>> {
    using Holder = zq::UniqueResource<CountedTraits<Base>>;

public:
    Counted() = default;
    // Takes over a freshly made object (a null one is kept as empty).
    explicit Counted(typename Base::Type h) : Holder(h) {
        if (Base::Valid(h)) ++LiveGdiObjects();
    }
    // Gives the object to a new owner (the clipboard), which frees it.
    typename Base::Type HandOver() {
        const auto h = this->release();
        if (Base::Valid(h)) --LiveGdiObjects();
        return h;
    }
};

using Bitmap = Counted<zq::traits::GdiObject<HBITMAP>>;
using Pen = Counted<zq::traits::GdiObject<HPEN>>;
using Brush = Counted<zq::traits::GdiObject<HBRUSH>>;
using MemDC = Counted<zq::traits::MemoryDC>;

namespace traits {
struct GdiplusImage {
    using Type = Gdiplus::GpImage*;
    static Type Empty() { return nullptr; }
    static bool Valid(Type h) { return h != nullptr; }
    static void Free(Type h) { Gdiplus::DllExports::GdipDisposeImage(h); }
};
struct GdiplusToken {
    using Type = ULONG_PTR;
    static Type Empty() { return 0; }
    static bool Valid(Type h) { return h != 0; }
    static void Free(Type h) { Gdiplus::GdiplusShutdown(h); }
};
}  // namespace traits
using GdiplusImage = zq::UniqueResource<traits::GdiplusImage>;
using GdiplusSession = zq::UniqueResource<traits::GdiplusToken>;

}  // namespace grablet
