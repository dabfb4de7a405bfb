/*
 * Races several connects and remembers the quickest. StartRound resets the state, Add opens a
 * connect and notes its start tick, and OnConnected, MarkDone and CheckTimeouts finish entries.
 * The done flag lets an entry raise the finished count only once, so AllDone can compare two
 * counters. Finished entries stay in the map until they are closed or cleared.
 */
#include "mainlogic/LineTester.h"

#include "logicbase/XClientCommon.h"
#include "platform/cliframe/ISocketService.h"

namespace {
constexpr size_t kMaxOthersListed = 20;
}

DWORD LineTester::Now() const { return m_clock ? m_clock() : GetTickCount(); }

void LineTester::StartRound(ISocketService* service, Clock clock) {
    m_service = service;
    m_clock = clock;
    m_active = true;
    m_fastestSocket = -1;
    m_fastestTime = -1;
    m_doneCount = 0;
    m_attemptCount = 0;
    // Clear only forgets the entries; sockets that should also be closed need CloseAll before the
    // new round starts.
    Clear();
}

void LineTester::Clear() { m_attempts.clear(); }

int LineTester::Add(uint32_t address, int port) {
    if (address == 0) return -1;
    const int socket = m_service ? m_service->ConnectAddress(address, port) : -1;
    XClientCommon::log("debugInfo addTest ;ip:%d port:%d ; socketID:%d", int(address), port, socket);
    ++m_attemptCount;
    // Counted as both attempted and finished, so a connect that could not start does not hold up
    // AllDone.
    if (socket < 0) {
        ++m_doneCount;
        return socket;
    }
    m_attempts[socket] = std::make_unique<LineTestEntry>(LineTestEntry{socket, Now(), false});
    return socket;
}

bool LineTester::OnConnected(int socket, bool failed) {
    if (!m_active) return false;
    auto it = m_attempts.find(socket);
    if (it == m_attempts.end() || it->second->done) return false;
    LineTestEntry& entry = *it->second;
    entry.done = true;
    ++m_doneCount;
    if (failed) return true;
    const DWORD now = Now();
    // Unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFFF0 and now 0x10
    // give 32.
    const int32_t elapsed = int32_t(now - entry.startTick);
    // Ties keep the earlier winner.
    if (m_fastestTime < 0 || elapsed < m_fastestTime) {
        m_fastestTime = elapsed;
        m_fastestSocket = socket;
    }
    if (!AllDone()) {
        for (auto& other : m_attempts) {
            LineTestEntry& e = *other.second;
            if (e.done || e.socket == socket) continue;
            // Suppose this socket took 80 ms. An attempt started 110 ms ago is finished here,
            // while one started 60 ms ago could still be quicker and stays open.
            if (int32_t(now - e.startTick) >= elapsed) {
                e.done = true;
                ++m_doneCount;
            }
        }
    }
    return true;
}

bool LineTester::MarkDone(int socket) {
    if (!m_active) return false;
    auto it = m_attempts.find(socket);
    if (it == m_attempts.end() || it->second->done) return false;
    it->second->done = true;
    ++m_doneCount;
    return true;
}

void LineTester::CheckTimeouts() {
    if (!m_active || m_fastestTime < 0) return;
    const DWORD now = Now();
    for (auto& attempt : m_attempts) {
        LineTestEntry& e = *attempt.second;
        if (!e.done && int32_t(now - e.startTick) >= m_fastestTime) {
            e.done = true;
            ++m_doneCount;
        }
    }
}

void LineTester::Close(bool keepFastest) {
    for (auto it = m_attempts.begin(); it != m_attempts.end();) {
        if (keepFastest && it->first == m_fastestSocket) {
            ++it;
            continue;
        }
        XClientCommon::log("debugInfo addTest ;fast:%d ; close  socketID:%d", m_fastestSocket, it->first);
        if (m_service) m_service->Close(it->first, false);
        // erase returns the next iterator; the erased one may not be advanced.
        it = m_attempts.erase(it);
    }
}

void LineTester::CloseOthers() { Close(true); }
void LineTester::CloseAll() { Close(false); }

std::vector<int> LineTester::ListOthers() const {
    std::vector<int> others;
    for (const auto& attempt : m_attempts) {
        if (attempt.first == m_fastestSocket) continue;
        if (others.size() == kMaxOthersListed) break;
        others.push_back(attempt.first);
    }
    return others;
}
