// The fastest-line test of a game room: one connect per proxy of the room at once; the winner is
// the attempt whose server first reports it connected, measured from its own connect request.
// An attempt is finished when it connected, failed, timed out, or was overtaken: once a winner
// is known, an attempt that has waited longer than the winner took cannot win any more.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct ISocketService;

struct LineTestEntry {
    int32_t socket;
    DWORD startTick;   // the clock at the connect request
    bool done;
};

class LineTester {
public:
    using Clock = DWORD (*)();

    LineTester() = default;
    LineTester(const LineTester&) = delete;
    LineTester& operator=(const LineTester&) = delete;

    // A new round on `service`: no winner, nothing finished, no attempt.
    void StartRound(ISocketService* service, Clock clock);
    void EndRound() { m_active = false; }
    void Clear();

    // Connects one proxy. A connect that cannot start (-1) is an attempt finished at once, with no
    // time and no entry: several such would all be named -1. An address of 0 is no attempt.
    int Add(uint32_t address, int port);
    // The attempt's server reported it connected, or its connect failed. False when the socket
    // is no unfinished attempt of a running round.
    bool OnConnected(int socket, bool failed);
    // A timed-out attempt. False when it is no unfinished attempt of a running round.
    bool MarkDone(int socket);
    // Attempts that have waited as long as the winner took are finished.
    void CheckTimeouts();

    // Closes every attempt but the winner (or all) and forgets them: their ids go back to the
    // socket service, which hands them to later connections, so they must never be closed again.
    void CloseOthers();
    void CloseAll();
    // At most 20 attempts other than the winner.
    std::vector<int> ListOthers() const;

    bool Active() const { return m_active; }
    bool AllDone() const { return m_doneCount >= m_attemptCount; }
    uint32_t AttemptCount() const { return m_attemptCount; }
    uint32_t DoneCount() const { return m_doneCount; }
    int FastestSocket() const { return m_fastestSocket; }
    int FastestTime() const { return m_fastestTime; }
    bool Has(int socket) const { return m_attempts.count(socket) != 0; }

private:
    DWORD Now() const;
    void Close(bool keepFastest);

    ISocketService* m_service = nullptr;
    Clock m_clock = nullptr;
    bool m_active = false;
    int32_t m_fastestSocket = -1;
    int32_t m_fastestTime = -1;
    uint32_t m_doneCount = 0;
    uint32_t m_attemptCount = 0;
    std::map<int32_t, std::unique_ptr<LineTestEntry>> m_attempts;
};
