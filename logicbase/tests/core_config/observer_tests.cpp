// The skin-change observer: no window needed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

}  // namespace
