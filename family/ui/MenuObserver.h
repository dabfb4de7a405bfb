// The broadcast between open extension menus: every menu window is a receiver of one
// process-wide observer. A choice or a click elsewhere is sent last to first (the newest
// submenu first), and a receiver may close, remove itself or open another menu while it is
// called.
#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

namespace DuiLib {

struct ContextMenuParam {
    int type;              // 1: close, reporting the chosen item when given; 2: close the menus below hWnd
    const wchar_t* name;   // chosen item, may be null; valid only during the broadcast
    HWND hWnd;
};

template <typename ReturnT, typename ParamT> class IObserverImpl2;

template <typename ReturnT, typename ParamT>
class IReceiverImpl2 {
public:
    virtual ~IReceiverImpl2() {}
    virtual void AddObserver(IObserverImpl2<ReturnT, ParamT>* observer) = 0;
    virtual void RemoveObserver() = 0;
    virtual ReturnT Receive(ParamT param) = 0;
    virtual ReturnT Respond(ParamT param, IObserverImpl2<ReturnT, ParamT>* observer) = 0;
    // An observer going away: forget it without calling back.
    virtual void DetachObserver(IObserverImpl2<ReturnT, ParamT>* observer) = 0;
};

template <typename ReturnT, typename ParamT>
class IObserverImpl2 {
public:
    virtual ~IObserverImpl2() {}
    virtual void AddReceiver(IReceiverImpl2<ReturnT, ParamT>* receiver) = 0;
    virtual void RemoveReceiver(IReceiverImpl2<ReturnT, ParamT>* receiver) = 0;
    virtual ReturnT Broadcast(ParamT param) = 0;
    virtual ReturnT RBroadcast(ParamT param) = 0;
    virtual ReturnT Notify(ParamT param) = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl2 : public IReceiverImpl2<ReturnT, ParamT> {
public:
    using Observer = IObserverImpl2<ReturnT, ParamT>;
    ReceiverImpl2() = default;
    ReceiverImpl2(const ReceiverImpl2&) = delete;
    ReceiverImpl2& operator=(const ReceiverImpl2&) = delete;
    ~ReceiverImpl2() override { RemoveObserver(); }

    void AddObserver(Observer* observer) override {
        if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            m_observers.push_back(observer);
    }
    void RemoveObserver() override {
        std::vector<Observer*> observers;
        observers.swap(m_observers);
        for (Observer* o : observers) o->RemoveReceiver(this);
    }
    ReturnT Receive(ParamT) override { return ReturnT(); }
    ReturnT Respond(ParamT, Observer*) override { return ReturnT(); }
    void DetachObserver(Observer* observer) override {
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    }

protected:
    std::vector<Observer*> m_observers;
};

template <typename ReturnT, typename ParamT>
class ObserverImpl2 : public IObserverImpl2<ReturnT, ParamT> {
public:
    using Receiver = IReceiverImpl2<ReturnT, ParamT>;
    ObserverImpl2() = default;
    ObserverImpl2(const ObserverImpl2&) = delete;
    ObserverImpl2& operator=(const ObserverImpl2&) = delete;
    ~ObserverImpl2() override { Clear(); }

    // Appends, then tells the receiver.
    void AddReceiver(Receiver* receiver) override {
        if (!receiver) return;
        m_receivers.push_back(receiver);
        receiver->AddObserver(this);
    }
    // Empties the slot while a broadcast walks the list, so the walk's positions stay right.
    void RemoveReceiver(Receiver* receiver) override {
        for (auto& slot : m_receivers) {
            if (slot == receiver) slot = nullptr;
        }
        Compact();
    }
    ReturnT Broadcast(ParamT param) override {
        Walk walk(*this);
        const size_t count = m_receivers.size();
        for (size_t i = 0; i < count && i < m_receivers.size(); ++i) {
            if (Receiver* r = m_receivers[i]) r->Receive(param);
        }
        return ReturnT();
    }
    ReturnT RBroadcast(ParamT param) override {
        Walk walk(*this);
        for (size_t i = m_receivers.size(); i-- > 0;) {
            if (i < m_receivers.size()) {
                if (Receiver* r = m_receivers[i]) r->Receive(param);
            }
        }
        return ReturnT();
    }
    ReturnT Notify(ParamT param) override {
        Walk walk(*this);
        const size_t count = m_receivers.size();
        for (size_t i = 0; i < count && i < m_receivers.size(); ++i) {
            if (Receiver* r = m_receivers[i]) r->Respond(param, this);
        }
        return ReturnT();
    }
    // Receivers in registration order (test support).
    std::vector<Receiver*> Receivers() const {
        std::vector<Receiver*> out;
        for (Receiver* r : m_receivers) {
            if (r) out.push_back(r);
        }
        return out;
    }
    // Tells every receiver to forget this observer and empties the list (module unload).
    void Clear() {
        std::vector<Receiver*> receivers;
        receivers.swap(m_receivers);
        for (Receiver* r : receivers) {
            if (r) r->DetachObserver(this);
        }
    }

private:
    // Empty slots are dropped only when no walk is running.
    struct Walk {
        explicit Walk(ObserverImpl2& o) : owner(o) { ++owner.m_walking; }
        ~Walk() {
            --owner.m_walking;
            owner.Compact();
        }
        ObserverImpl2& owner;
    };
    void Compact() {
        if (m_walking == 0)
            m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), nullptr), m_receivers.end());
    }
    std::vector<Receiver*> m_receivers;
    int m_walking = 0;
};

using ContextMenuObserver = ObserverImpl2<int, ContextMenuParam>;
using ContextMenuReceiver = ReceiverImpl2<int, ContextMenuParam>;

// The one observer of the process's open extension menus.
ContextMenuObserver& GetContextMenuObserver();

}  // namespace DuiLib
