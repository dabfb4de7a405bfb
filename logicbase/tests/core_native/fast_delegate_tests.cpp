// The one-argument delegate. Free of Windows, so it also runs natively under the sanitizers.
#include <gtest/gtest.h>

#include "common/FastDelegate.h"

namespace {

struct Target {
    int sum = 0;
    void Add(int v) { sum += v; }
    int Twice(int v) const { return 2 * v; }
};
struct Base1 { virtual ~Base1() = default; int pad = 0; };
struct Derived : Base1, Target {};

int g_free = 0;
void FreeAdd(int v) { g_free += v; }

TEST(FastDelegateTest, BindsCallsCopiesAndCompares) {
    fastdelegate::FastDelegate1<int> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(static_cast<bool>(empty));
    empty(5);  // calling an empty delegate does nothing

    Target t;
    auto add = fastdelegate::MakeDelegate(&t, &Target::Add);
    fastdelegate::FastDelegate1<int> copy = add;
    copy(3);
    add(4);
    EXPECT_EQ(t.sum, 7);
    EXPECT_TRUE(copy == add);

    Target other;
    EXPECT_TRUE(fastdelegate::MakeDelegate(&other, &Target::Add) != add);
    fastdelegate::FastDelegate1<int, int> twice(&t, &Target::Twice);
    EXPECT_EQ(twice(21), 42);

    // A member of a base that is not the first one: the object pointer is adjusted.
    Derived d;
    fastdelegate::FastDelegate1<int> viaBase(&d, &Target::Add);
    viaBase(9);
    EXPECT_EQ(d.sum, 9);

    fastdelegate::FastDelegate1<int> free(&FreeAdd);
    free(2);
    EXPECT_EQ(g_free, 2);
    free.clear();
    EXPECT_TRUE(free.empty());
}

// A member pointer the delegate cannot call safely through a plain class gives an empty
// delegate instead: a null one, and a derived class's virtual member cast to a base that has
// no virtual functions.
struct Plain { int pad = 0; };
struct Virtual : Plain { virtual void Hit(int v) { pad = v; } };

TEST(FastDelegateTest, UnusableMemberPointersLeaveItEmpty) {
    Plain p;
    void (Plain::*none)(int) = nullptr;
    EXPECT_TRUE(fastdelegate::FastDelegate1<int>(&p, none).empty());

    Virtual v;
    auto cast = static_cast<void (Plain::*)(int)>(&Virtual::Hit);
    fastdelegate::FastDelegate1<int> viaPlain(static_cast<Plain*>(&v), cast);
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    EXPECT_TRUE(viaPlain.empty());
#endif
    viaPlain(5);   // empty, or (elsewhere) the real call
    EXPECT_TRUE(v.pad == 0 || v.pad == 5);
}

}  // namespace
