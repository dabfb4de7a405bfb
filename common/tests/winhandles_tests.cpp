#include "common/WinHandles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A resource that records what was freed, so ownership can be followed exactly.
std::vector<int> g_freed;
struct CountedTraits {
    using Type = int;
    static Type Empty() { return 0; }
    static bool Valid(Type v) { return v != 0; }
    static void Free(Type v) { g_freed.push_back(v); }
};
using Counted = zq::UniqueResource<CountedTraits>;

bool HandleIsOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
}

// An object that counts its references and answers for one interface besides IUnknown.
class RefCounted : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;
};

}  // namespace

TEST(UniqueResource, FreesEachValueOnceWhereverOwnershipGoes) {
    g_freed.clear();
    {
        Counted a(1);
        Counted b(std::move(a));  // a is empty now and frees nothing
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), 1);
        Counted c(2);
        c = std::move(b);  // c's own value goes at once
        EXPECT_EQ(g_freed, std::vector<int>{2});
        c = std::move(c);  // moving into itself keeps the value
        EXPECT_EQ(c.get(), 1);
        Counted d(3);
        EXPECT_EQ(d.release(), 3);  // given up: never freed here
        *d.put() = 4;               // filled in as by an out parameter
        d.reset(5);                 // the old value goes first
        EXPECT_EQ(g_freed, (std::vector<int>{2, 4}));
    }
    // At the end of the scope: d's 5 and c's 1 (in reverse order of declaration).
    EXPECT_EQ(g_freed, (std::vector<int>{2, 4, 5, 1}));
}

TEST(UniqueResource, KernelHandlesCloseAndInvalidValuesAreEmpty) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        zq::UniqueHandle event(raw);
        EXPECT_TRUE(event);
        EXPECT_TRUE(HandleIsOpen(raw));
    }
    EXPECT_FALSE(HandleIsOpen(raw));
    // What CreateFile and FindFirstFile give on failure holds nothing.
    EXPECT_FALSE(zq::UniqueHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(zq::UniqueFind(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(zq::UniqueFind());
}

TEST(GdiHolders, SelectionIsUndoneBeforeTheObjectsAreFreed) {
    HBITMAP raw = nullptr;
    HGDIOBJ original = nullptr;
    HDC dcRaw = nullptr;
    {
        zq::MemoryDC dc(CreateCompatibleDC(nullptr));
        ASSERT_TRUE(dc);
        dcRaw = dc.get();
        original = GetCurrentObject(dc.get(), OBJ_BITMAP);
        zq::UniqueBitmap bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
        ASSERT_TRUE(bitmap);
        raw = bitmap.get();
        {
            zq::SelectedObject selected(dc.get(), bitmap.get());
            EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), raw);
        }
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), original);
        // Nothing to select: the DC is left as it is.
        zq::SelectedObject nothing(dc.get(), nullptr);
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), original);
    }
    EXPECT_EQ(GetObjectType(raw), 0u);  // the bitmap is gone, and so is the DC
    EXPECT_EQ(GetObjectType(dcRaw), 0u);
}

TEST(ComPtr, HoldsExactlyTheReferencesItTook) {
    RefCounted object;  // one reference: the test's own
    {
        auto adopted = zq::ComPtr<IUnknown>::Attach(&object);  // takes that reference over
        object.AddRef();                                         // the test's own again
        EXPECT_EQ(object.refs, 2u);
        zq::ComPtr<IUnknown> shared(&object);  // adds one
        zq::ComPtr<IUnknown> copy = shared;    // adds one
        zq::ComPtr<IUnknown> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(object.refs, 4u);
        zq::ComPtr<IClassFactory> asked = shared.As<IClassFactory>(IID_IClassFactory);
        EXPECT_TRUE(asked);
        EXPECT_EQ(object.refs, 5u);
        EXPECT_FALSE(shared.As<IStream>(IID_IStream));
        shared.reset();
        EXPECT_EQ(object.refs, 4u);
        IUnknown* kept = moved.detach();  // handed on with its reference
        EXPECT_EQ(object.refs, 4u);
        kept->Release();
    }
    EXPECT_EQ(object.refs, 1u);
}
