// A 20 MB picture from one client (the real main module's family socket, no pause between
// chunks) through the stand-in family server on 127.0.0.1 into a second client's receive
// manager, timed from the send's start to the receiver's last report and checked byte for
// byte; against the same bytes copied raw over one loopback TCP connection between two
// processes in 64 KiB writes into a file. Target: at least 0.25 of the raw copy's speed.
// The driver hosts the server and starts every client as a process of its own (this program
// with a role), so each side runs as it would in its own Wine process.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "family/transfer/tests/TransferRig.h"
#include "logicbase/XClientCommon.h"
#include "mainlogic/PacketCipher.h"
#include "testing/peers/family/FamilyPeer.h"

using namespace xfer;

namespace {

// The program is its own set of test clients: main picks a role from the first argument, and
// without one Drive starts this executable again for each side through Pair. The processes talk
// through small text files in one folder: a ".ready" file says a receiver can be sent to, a result
// file carries a performance counter reading, and ".quit" lets the transfer's sender exit. A time
// is the receiver's end reading minus the sender's start reading, so both sides must run on the
// same machine.
constexpr size_t kBytes = 20 * 1000 * 1000;
constexpr int kRounds = 3;
constexpr size_t kRawWrite = 64 * 1024;

// The performance counter is system-wide, so readings taken in two processes can be subtracted
// from each other, which Pair depends on.
int64_t Ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Ticks become seconds through the counter's frequency: at 10,000,000 per second, a difference of
// 25,000,000 gives 2.5.
double Seconds(int64_t ticks) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(ticks) / double(f.QuadPart);
}

// A failed open is silent here; it shows up later, when the driver times out waiting for the file
// or cannot parse a result.
void WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Reads at most 255 bytes, enough for a port or a few numbers. A file that does not open gives an
// empty string, which the sscanf checks in Pair reject.
std::string ReadText(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    return std::string(buffer, n);
}

// Comparing the vectors covers the length too, so a copy cut short counts as different.
bool SameAs(const std::wstring& path, const Bytes& want) {
    Bytes got;
    return ReadFileBytes(path, got) && got == want;
}

// Every process runs the same executable, so each arrives at the same folder without being told.
std::string Dir() { return ExeFolder() + "\\xfer_bench"; }

// ------------------------------------------------------------------ the roles
int RunReceiver(int port, const std::string& result) {
    const std::wstring app = FreshAppDir(Wide(Dir() + "\\client2"));
    Receiver rx(2, app);
    if (!rx.SignIn(port)) return 2;
    int64_t last = 0;
    std::wstring path;
    // Runs inside PumpUntil on this thread, so the captured variables need no lock. The clock is
    // read first, which keeps copying the path out of the measured time.
    rx.onReport = [&](const SRecvFileReport& r) {
        if (r.bLast) {
            last = Ticks();
            path = r.strPath;
        }
    };
    // Written only after the sign-in and once onReport is set, because the driver starts the
    // sender as soon as it sees this file.
    WriteText(result + ".ready", "1");
    const DWORD waitFrom = GetTickCount();
    // A closed socket also ends the wait with true, so the extra test of last tells an early close
    // from a complete picture.
    if (!PumpUntil([&] { return last != 0 || rx.closed; }, 300000) || !last) {
        std::printf("transfer_bench: receiver got %d chunks, %d reports, closed %d after %lu ms\n", rx.chunks,
                    int(rx.reports.size()), int(rx.closed), GetTickCount() - waitFrom);
        return 3;
    }
    // The end time is already held in last, so reading and comparing 20 MB twice over does not
    // count.
    Bytes source;
    ReadFileBytes(Wide(Dir() + "\\source.bin"), source);
    WriteText(result, std::to_string(last) + " " + (SameAs(path, source) ? "1" : "0"));
    return 0;
}

int RunSender(int port, const std::string& result) {
    Sender tx;
    if (!tx.SignIn(port, 1)) return 2;
    // With no buffer the call returns the size needed, which is non-zero whenever the variable is
    // set. The driver sets it in its own environment and the child inherits it.
    if (GetEnvironmentVariableA("ZQ_XFER_PROFILE", nullptr, 0)) {
        // Where a chunk's time goes on the sending side (beside the figures, not part of them).
        const int n = 2000;
        Bytes body = BuildFileChunkBody(1, 1, 1, 5, 0, 0, Pattern(1799, 1).data(), 1799);
        int64_t t0 = Ticks();
        for (int i = 0; i < n; ++i) XClientCommon::DebugPrintf("profile line %d", i);
        int64_t t1 = Ticks();
        uint8_t frame[4096];
        size_t len = 0;
        for (int i = 0; i < n; ++i) BuildCipherFrame(body.data(), body.size(), "k", 1, frame, sizeof frame, &len);
        int64_t t2 = Ticks();
        // Sub 99 means nothing to the server; each goes the whole send path of a chunk.
        for (int i = 0; i < n; ++i) tx.main->SendData(tx.main->GetSocket(3), body.data(), int(body.size()), int(FAMILY_MAIN_ID), 99, 0, 0);
        int64_t t3 = Ticks();
        // Seconds for the whole loop become microseconds per call: 0.05 s over 2,000 calls is 25
        // us.
        std::printf("per chunk: log line %.1f us, cipher %.1f us, SendData (both and the socket) %.1f us\n",
                    Seconds(t1 - t0) * 1e6 / n, Seconds(t2 - t1) * 1e6 / n, Seconds(t3 - t2) * 1e6 / n);
        std::fflush(stdout);
        PumpFor(1500);   // those messages leave before the timed send starts
    }
    SendReports reports;
    SendFileSettings settings;
    // With the default 20 ms pause, 20,000,000 bytes in chunks of 1,799 make 11,118 chunks and
    // about 222 s of waiting, which would swamp the figure.
    settings.pauseMs = 0;
    // Declared after reports so that it is destroyed first: its destructor joins the workers while
    // the object they report to still exists.
    zqSendFileManager manager(tx.main.get(), &tx.manager, &reports, settings);
    // Taken before StartSend, so opening the file and starting the worker count as part of the
    // transfer.
    const int64_t start = Ticks();
    if (!manager.StartSend(Record(Wide(Dir() + "\\source.bin"), 1700009000, 1, 1))) return 3;
    // Ended is also true for a stopped send, hence the check for finished 1 that follows. The id
    // fits in 32 bits, so its low half is enough to find the reports.
    if (!PumpUntil([&] { return reports.Ended(1700009000); }, 300000)) return 4;
    if (reports.Of(1700009000).back().finished != 1) {
        // The stop report carries a zero instead of a byte count, so the count comes from the
        // report before it, if there is one.
        std::printf("transfer_bench: the send stopped after %d bytes\n", reports.Of(1700009000).size() > 1
                        ? reports.Of(1700009000)[reports.Of(1700009000).size() - 2].bytes : 0);
        return 5;
    }
    WriteText(result, std::to_string(start) + " " + std::to_string(reports.Of(1700009000).back().finished) + " " +
                          std::to_string(Ticks()));
    // A finished send is a queued one: the socket service passes the rest on while this pumps,
    // until the driver has seen the receiver end.
    const std::string quit = result + ".quit";
    PumpUntil([&] { return GetFileAttributesA(quit.c_str()) != INVALID_FILE_ATTRIBUTES; }, 300000);
    return 0;
}

int RunRawReceiver(const std::string& result) {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    // The port in the address is left at 0, so bind lets the system choose a free one and
    // getsockname reads it back for the ready file.
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 2;
    WriteText(result + ".ready", std::to_string(ntohs(a.sin_port)));
    SOCKET s = accept(listener, nullptr, nullptr);
    const std::wstring out = Wide(Dir() + "\\raw.bin");
    HANDLE f = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> buffer(kRawWrite);
    size_t total = 0;
    // Stops at the byte count without waiting for the sender to close. A recv may return less than
    // the buffer holds, so only the n bytes received are written; an early end leaves a short file
    // that SameAs reports.
    while (total < kBytes) {
        const int n = recv(s, buffer.data(), int(buffer.size()), 0);
        if (n <= 0) break;
        DWORD w = 0;
        WriteFile(f, buffer.data(), DWORD(n), &w, nullptr);
        total += size_t(n);
    }
    CloseHandle(f);
    // Read after the file is closed but before the comparison, so writing counts and checking does
    // not.
    const int64_t end = Ticks();
    closesocket(s);
    closesocket(listener);
    Bytes source;
    ReadFileBytes(Wide(Dir() + "\\source.bin"), source);
    WriteText(result, std::to_string(end) + " " + (SameAs(out, source) ? "1" : "0"));
    return 0;
}

int RunRawSender(int port, const std::string& result) {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(u_short(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 2;
    HANDLE f = CreateFileW(Wide(Dir() + "\\source.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> buffer(kRawWrite);
    // The connection and the file are already open, so only the copying is timed.
    const int64_t start = Ticks();
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(f, buffer.data(), DWORD(buffer.size()), &n, nullptr) || n == 0) break;
        // send may take fewer bytes than offered: if it takes 40,000 of 65,536, the next call
        // offers the remaining 25,536.
        for (DWORD at = 0; at < n;) {
            const int w = send(s, buffer.data() + at, int(n - at), 0);
            if (w <= 0) return 3;
            at += DWORD(w);
        }
    }
    CloseHandle(f);
    // Ends only the sending direction; the loop below then waits until the receiver has closed, so
    // this process does not leave while data is still on its way.
    shutdown(s, SD_SEND);
    char drain[16];
    while (recv(s, drain, sizeof drain, 0) > 0) {
    }
    closesocket(s);
    WriteText(result, std::to_string(start));
    return 0;
}

// ------------------------------------------------------------------ the driver
HANDLE Start(const std::string& args) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The quoted program path becomes argv[0], which puts the role at argv[1] as main expects.
    std::wstring line = L"\"" + std::wstring(exe) + L"\" " + Wide(args);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The
    // caller owns the returned process handle, and Finish closes it.
    if (!CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

bool WaitFile(const std::string& path, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The unsigned subtraction stays right when the tick count wraps around.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
    return true;
}

// A null handle, meaning the client never started, gives 1 and so counts as a failed client. One
// still running after five minutes is terminated.
DWORD Finish(HANDLE process) {
    DWORD code = 1;
    if (!process) return code;
    if (WaitForSingleObject(process, 300000) != WAIT_OBJECT_0) TerminateProcess(process, 9);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

// One run of a pair: the receiver first (until it says it is ready), then the sender; the
// seconds from the sender's start to the receiver's end, or -1.
double Pair(const std::string& receiveArgs, const std::string& sendArgs, bool portFromReady, bool& exact) {
    const std::string rres = Dir() + "\\recv.txt", sres = Dir() + "\\send.txt";
    // Files left from the previous pair would make WaitFile return at once, or let the new sender
    // quit too early.
    DeleteFileA(rres.c_str());
    DeleteFileA((rres + ".ready").c_str());
    DeleteFileA(sres.c_str());
    DeleteFileA((sres + ".quit").c_str());
    HANDLE rx = Start(receiveArgs + " \"" + rres + "\"");
    if (!WaitFile(rres + ".ready", 30000)) {
        Finish(rx);
        return -1;
    }
    // A raw receiver chooses its own port and hands it over in the ready file, while the transfer
    // roles already have the server's port in their arguments. Either way the sender sees role,
    // port, result file.
    const std::string port = portFromReady ? ReadText(rres + ".ready") : "";
    HANDLE tx = Start(sendArgs + (portFromReady ? " " + port : "") + " \"" + sres + "\"");
    // The receiver is awaited first because its end closes the measurement. The quit file is then
    // written even if it failed, so the sender need not sit out its own timeout.
    const DWORD rc = Finish(rx);
    WriteText(sres + ".quit", "1");
    const DWORD sc = Finish(tx);
    if (sc != 0 || rc != 0) {
        std::printf("transfer_bench: a client failed (sender %lu, receiver %lu)\n", sc, rc);
        return -1;
    }
    long long end = 0, start = 0, queued = 0;
    int ok = 0, finished = 0;
    // The raw sender writes only its start, so one number is enough there; queued then stays 0 and
    // its line is not printed.
    if (std::sscanf(ReadText(rres).c_str(), "%lld %d", &end, &ok) != 2 ||
        std::sscanf(ReadText(sres).c_str(), "%lld %d %lld", &start, &finished, &queued) < 1)
        return -1;
    if (queued) std::printf("    (the sender had queued its last chunk after %.3f s)\n", Seconds(queued - start));
    // One unequal copy on either path keeps this false for the remaining rounds.
    exact = exact && ok == 1;
    return Seconds(end - start);
}

int Drive(int rounds) {
    CreateDirectoryA(Dir().c_str(), nullptr);
    // The pattern comes from a fixed seed, so every run sends the same bytes.
    if (!WriteFileBytes(Wide(Dir() + "\\source.bin"), Pattern(kBytes, 20))) {
        std::printf("transfer_bench: cannot write the source file\n");
        return 1;
    }
    FamilyPeer peer(FamilySeed::Generate(1, 2));
    char key[260] = {};
    GetPrivateProfileStringA("Data", "enSeri", "", key, sizeof key, (ExeFolder() + "\\config\\ProDataInfo.ini").c_str());
    peer.SetKeyText(key);
    const int port = peer.Start();
    if (!port) {
        std::printf("transfer_bench: the stand-in family server does not listen\n");
        return 1;
    }
    double best = 1e9, bestRaw = 1e9;
    bool exact = true;
    for (int round = 0; round < rounds; ++round) {
        // Rounds alternate the two paths, so load on the machine slows both alike.
        // The first round's sender also shows where a chunk's time goes on its side.
        SetEnvironmentVariableA("ZQ_XFER_PROFILE", round == 0 ? "1" : nullptr);
        const double t = Pair("--receive " + std::to_string(port), "--send " + std::to_string(port), false, exact);
        SetEnvironmentVariableA("ZQ_XFER_PROFILE", nullptr);
        const double r = Pair("--raw-receive", "--raw-send", true, exact);
        // A failed pair returns -1, and one failure ends the benchmark without a result.
        if (t < 0 || r < 0) {
            std::printf("transfer_bench: round %d failed\n", round + 1);
            return 1;
        }
        std::printf("  round %d: transfer %.3f s, raw copy %.3f s\n", round + 1, t, r);
        // The fastest round of each path is kept, so the two figures may come from different
        // rounds.
        best = std::min(best, t);
        bestRaw = std::min(bestRaw, r);
    }
    peer.Stop();
    const double mb = double(kBytes) / 1e6;
    std::printf("transfer: %.0f MB through the stand-in server in %.3f s (%.1f MB/s), %s\n", mb, best, mb / best,
                exact ? "byte for byte" : "NOT EQUAL");
    std::printf("raw loopback copy (64 KiB writes): %.3f s (%.1f MB/s)\n", bestRaw, mb / bestRaw);
    // Speed is the inverse of time for equal sizes, so the times are divided the other way round:
    // raw 0.1 s against transfer 0.4 s gives 0.25.
    std::printf("ratio transfer/raw speed: %.2f (target at least 0.25)\n", bestRaw / best);
    DeleteFileA((Dir() + "\\source.bin").c_str());
    DeleteFileA((Dir() + "\\raw.bin").c_str());
    // The exit code reflects only whether the bytes matched; a ratio below the target is printed
    // but does not fail the run.
    return exact ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "--receive" && argc > 3) return RunReceiver(std::atoi(argv[2]), argv[3]);
    if (role == "--send" && argc > 3) return RunSender(std::atoi(argv[2]), argv[3]);
    if (role == "--raw-receive" && argc > 2) return RunRawReceiver(argv[2]);
    if (role == "--raw-send" && argc > 3) return RunRawSender(std::atoi(argv[2]), argv[3]);
    // A role with too few arguments also lands here and runs the default rounds. After --rounds,
    // zero or text that is no number gives one round.
    return Drive(role == "--rounds" && argc > 2 ? std::max(1, std::atoi(argv[2])) : kRounds);
}
