// The skin-change broadcast between skinned windows: every window is a receiver, the main
// module owns the one observer. Popups hide when another one is shown (kind 0) and re-centre
// when the main window moves (kind 1).
//
// Either side may be destroyed first: a receiver leaves its observers when it dies, and an
// observer tells its receivers to forget it when it dies, so no dangling pointer remains
// whatever the order of members in the owner.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

struct SkinChangedParam {
    int nType;     // 0: a window was shown, hidden or closed; 1: re-centre the visible windows
    HWND hWnd;     // the sending window; null for kind 1
    bool bShow;
    RECT rcCenter; // kind 1 after the hall tab moved: the tab in screen coordinates; else zero
};
static_assert(sizeof(SkinChangedParam) == 28, "SkinChangedParam is 28 bytes");

template <typename ReturnT, typename ParamT> class IObserverImplBase;

template <typename ReturnT, typename ParamT>
class IReceiverImplBase {
public:
    virtual void AddObserver(IObserverImplBase<ReturnT, ParamT>* observer) = 0;
    virtual void RemoveObserver() = 0;
    virtual ReturnT Receive(ParamT param) = 0;
    virtual ReturnT Respond(ParamT param, IObserverImplBase<ReturnT, ParamT>* observer) = 0;
    // Called by an observer that is going away: forget it without calling back.
    virtual void DetachObserver(IObserverImplBase<ReturnT, ParamT>* observer) = 0;
};

template <typename ReturnT, typename ParamT>
class IObserverImplBase {
public:
    virtual void AddReceiver(IReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
    virtual void RemoveReceiver(IReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
    virtual ReturnT Broadcast(ParamT param) = 0;
    virtual ReturnT Notify(ParamT param) = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl : public IReceiverImplBase<ReturnT, ParamT> {
public:
    using Observer = IObserverImplBase<ReturnT, ParamT>;

    ReceiverImpl() = default;
    // A copy is a new receiver: it is registered nowhere yet.
    ReceiverImpl(const ReceiverImpl&) : ReceiverImpl() {}
    ReceiverImpl& operator=(const ReceiverImpl&) { return *this; }
    virtual ~ReceiverImpl() { RemoveObserver(); }

    void AddObserver(Observer* observer) override { m_observers[m_count++] = observer; }

    void RemoveObserver() override {
        // RemoveReceiver does not call back into this object, so walking our own map is safe;
        // it is emptied afterwards so that a second call (the destructor) finds nothing.
        std::map<ReturnT, Observer*> observers;
        observers.swap(m_observers);
        for (auto& entry : observers) {
            if (entry.second) entry.second->RemoveReceiver(this);
        }
    }

    ReturnT Receive(ParamT) override { return ReturnT(); }
    ReturnT Respond(ParamT, Observer*) override { return ReturnT(); }

    void DetachObserver(Observer* observer) override {
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (it->second == observer) it = m_observers.erase(it); else ++it;
        }
    }

protected:
    std::map<ReturnT, Observer*> m_observers;
    ReturnT m_count = ReturnT();
};

template <typename ReturnT, typename ParamT>
class ObserverImpl : public IObserverImplBase<ReturnT, ParamT> {
public:
    using Receiver = IReceiverImplBase<ReturnT, ParamT>;

    ObserverImpl() = default;
    ObserverImpl(const ObserverImpl&) = delete;
    ObserverImpl& operator=(const ObserverImpl&) = delete;
    virtual ~ObserverImpl() {
        std::map<ReturnT, Receiver*> receivers;
        receivers.swap(m_receivers);
        for (auto& entry : receivers) {
            if (entry.second) entry.second->DetachObserver(this);
        }
    }

    void AddReceiver(Receiver* receiver) override {
        if (!receiver) return;
        m_receivers[m_count] = receiver;
        receiver->AddObserver(this);
        ++m_count;
    }

    void RemoveReceiver(Receiver* receiver) override {
        if (!receiver) return;
        for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
            if (it->second == receiver) {
                m_receivers.erase(it);
                return;
            }
        }
    }

    // A receiver may add or remove receivers (or destroy itself) while it is called: walk a
    // snapshot of the keys and skip every entry that is gone or was replaced meanwhile.
    ReturnT Broadcast(ParamT param) override {
        for (const auto& entry : Snapshot()) {
            if (Receiver* receiver = Current(entry)) receiver->Receive(param);
        }
        return ReturnT();
    }

    ReturnT Notify(ParamT param) override {
        for (const auto& entry : Snapshot()) {
            if (Receiver* receiver = Current(entry)) receiver->Respond(param, this);
        }
        return ReturnT();
    }

protected:
    std::vector<std::pair<ReturnT, Receiver*>> Snapshot() const {
        return std::vector<std::pair<ReturnT, Receiver*>>(m_receivers.begin(), m_receivers.end());
    }
    Receiver* Current(const std::pair<ReturnT, Receiver*>& entry) const {
        auto it = m_receivers.find(entry.first);
        return (it != m_receivers.end() && it->second == entry.second) ? it->second : nullptr;
    }

    std::map<ReturnT, Receiver*> m_receivers;
    ReturnT m_count = ReturnT();
};

using SkinReceiver = ReceiverImpl<int, SkinChangedParam>;
using SkinObserver = ObserverImpl<int, SkinChangedParam>;
