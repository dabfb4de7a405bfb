// The skin-change observer and the one-argument delegate: no window needed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/FastDelegate.h"
#include "logicbase/SkinObserver.h"

namespace {

struct Rx : SkinReceiver {
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void()> onReceive;
    int Receive(SkinChangedParam p) override {
        log->push_back(name + ":" + std::to_string(p.nType));
        if (onReceive) onReceive();
        return 1;
    }
    int Respond(SkinChangedParam, IObserverImplBase<int, SkinChangedParam>*) override {
        log->push_back(name + ":respond");
        return 1;
    }
};

TEST(SkinObserverTest, BroadcastsInRegistrationOrderOverReceiversPresentAtTheStart) {
    std::vector<std::string> log;
    SkinObserver observer;
    Rx a, b, c, late;
    for (Rx* r : {&a, &b, &c, &late}) r->log = &log;
    a.name = "a";
    b.name = "b";
    c.name = "c";
    late.name = "late";
    observer.AddReceiver(&a);
    observer.AddReceiver(&b);
    observer.AddReceiver(&c);
    observer.AddReceiver(nullptr);
    // a removes c and adds late while it is called: c is skipped, late waits for the next one.
    a.onReceive = [&] {
        observer.RemoveReceiver(&c);
        observer.AddReceiver(&late);
        a.onReceive = nullptr;
    };
    SkinChangedParam p = {};
    p.nType = 1;
    observer.Broadcast(p);
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));
    log.clear();
    observer.Notify(p);
    EXPECT_EQ(log, (std::vector<std::string>{"a:respond", "b:respond", "late:respond"}));
}

TEST(SkinObserverTest, AReceiverThatDiesDuringABroadcastIsNotCalledAgain) {
    std::vector<std::string> log;
    SkinObserver observer;
    Rx first;
    auto* second = new Rx;
    first.log = second->log = &log;
    first.name = "first";
    second->name = "second";
    observer.AddReceiver(&first);
    observer.AddReceiver(second);
    first.onReceive = [&] { delete second; };  // its destructor leaves the observer
    observer.Broadcast(SkinChangedParam{});
    EXPECT_EQ(log, (std::vector<std::string>{"first:0"}));
}

TEST(SkinObserverTest, EitherSideMayGoFirst) {
    std::vector<std::string> log;
    Rx r;
    r.log = &log;
    {
        SkinObserver observer;
        observer.AddReceiver(&r);
        observer.AddReceiver(&r);
    }
    r.RemoveObserver();  // the dead observer was forgotten: nothing to call

    SkinObserver observer;
    {
        Rx gone;
        gone.log = &log;
        observer.AddReceiver(&gone);
    }
    observer.Broadcast(SkinChangedParam{});
    EXPECT_TRUE(log.empty());
}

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

}  // namespace
