// zqHallPeer: the stand-in hall as a program.
//   zqHallPeer [options] [steps...]
//     --host PATH       the host program (default: zqFamilyGroupExe.exe beside this program)
//     --args TEXT       what follows the program path; %PORT% is the port (default "%PORT%|family
//                       behind a double quote)
//     --port N          the port to listen on (default: a free one)
//     --keepalive M     echo (default), silent, or seconds between messages of its own
//     --user N --vip N --nick TEXT --ip TEXT --family-port N --area N --agency N
//                       the fields of the init data (the nickname is sent as UTF-16)
//     --timeout S       after S seconds (default 300) the host it started is ended
//     --log FILE        the lines of standard output also go to FILE
//     --screens DIR     where shot steps save their pictures (default: the current folder)
//     --no-stdin        read no steps from standard input
//   Steps (see HallScript.h) come from the command line and, one or more per line, from standard
//   input. Prints "port N", then one line per message from the host and "# ..." for events.
//   Ends with the host's exit code; after the time-out with 124; 2 when it cannot start.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/peers/hall/HallPeer.h"
#include "testing/peers/hall/ScreenShot.h"
#include "testing/support/RealInput.h"

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &w[0], n);
    return w;
}

std::string Utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::mutex g_outLock;
std::ofstream g_logFile;

void Out(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_outLock);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    if (g_logFile.is_open()) g_logFile << line << "\n" << std::flush;
}

void SaveScreen(const std::wstring& folder, const std::string& name) {
    std::wstring file = folder.empty() ? std::wstring() : folder + L"\\";
    file += std::wstring(name.begin(), name.end()) + L".png";
    const bool saved = SaveScreenPng(file);
    Out(std::string(saved ? "# screen saved as " : "# cannot save the screen as ") + name + ".png");
}

void ClickAt(int x, int y) {
    zqtest::ClickAt(x, y);
    Out("# clicked at " + std::to_string(x) + "," + std::to_string(y));
}

void DoubleClickAt(int x, int y) {
    zqtest::DoubleClickAt(x, y);
    Out("# double-clicked at " + std::to_string(x) + "," + std::to_string(y));
}

void Drag(const HallStep& step) {
    zqtest::DragFrom(step.x, step.y, step.x2, step.y2);
    Out("# dragged from " + std::to_string(step.x) + "," + std::to_string(step.y) + " to " +
        std::to_string(step.x2) + "," + std::to_string(step.y2));
}

struct WindowSearch {
    DWORD process;
    std::wstring name;
    HWND found;
};

BOOL CALLBACK MatchHostWindow(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process != s->process || !IsWindowVisible(hwnd)) return TRUE;
    wchar_t text[256] = {};
    GetClassNameW(hwnd, text, 256);
    if (s->name != text) {
        GetWindowTextW(hwnd, text, 256);
        if (s->name != text) return TRUE;
    }
    s->found = hwnd;
    return FALSE;
}

// A shown top-level window of the host whose class or title is `name`, moved to (x, y) with its
// size and place in the stacking order kept: the demo's two users each place their own window.
void MoveHostWindow(DWORD hostId, const std::string& name, int x, int y) {
    WindowSearch search{hostId, Wide(name), nullptr};
    EnumWindows(MatchHostWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        Out("# no shown window " + name + " to move");
        return;
    }
    SetWindowPos(search.found, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Out("# moved " + name + " to " + std::to_string(x) + "," + std::to_string(y));
}

void TypeText(const std::string& utf8) {
    zqtest::TypeText(utf8);
    Out("# typed " + std::to_string(utf8.size()) + " bytes");
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "zqHallPeer: %s\n", why.c_str());
    return 2;
}

std::mutex g_stepLock;
std::deque<HallStep> g_stdinSteps;

void ReadStdin() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<HallStep> steps;
        std::string error;
        if (!ParseHallScript(line, &steps, &error)) {
            Out("# " + error);
            continue;
        }
        std::lock_guard<std::mutex> guard(g_stepLock);
        for (const HallStep& s : steps) g_stdinSteps.push_back(s);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring host = HallPeer::DefaultHostPath();
    std::wstring args = L"\"%PORT%|family";
    std::wstring screens;
    int port = 0;
    double timeoutSeconds = 300;
    bool readStdin = true;
    HallInitFields init;
    init.familySrvIp = "127.0.0.1";
    HallStep keepAlive;
    keepAlive.kind = HallStep::kKeepAlive;
    std::vector<HallStep> steps;

    for (int i = 1; i < argc; ++i) {
        const std::wstring opt = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = Utf8(argv[++i]);
            return true;
        };
        std::string v, error;
        if (opt == L"--no-stdin") {
            readStdin = false;
        } else if (opt == L"--host" || opt == L"--args" || opt == L"--screens") {
            if (i + 1 >= argc) return Usage("missing value of an option");
            (opt == L"--host" ? host : opt == L"--args" ? args : screens) = argv[++i];
        } else if (opt == L"--port") {
            if (!value(&v)) return Usage("--port needs a number");
            port = std::atoi(v.c_str());
        } else if (opt == L"--timeout") {
            if (!value(&v)) return Usage("--timeout needs seconds");
            timeoutSeconds = std::atof(v.c_str());
        } else if (opt == L"--log") {
            if (!value(&v)) return Usage("--log needs a file");
            g_logFile.open(v, std::ios::binary | std::ios::trunc);
        } else if (opt == L"--keepalive") {
            if (!value(&v) || !ParseHallStep("keepalive:" + v, &keepAlive, &error)) return Usage(error);
        } else if (opt.rfind(L"--", 0) == 0) {
            static const std::pair<const wchar_t*, const char*> fields[] = {
                {L"--user", "user"}, {L"--vip", "vip"}, {L"--nick", "nick"}, {L"--ip", "ip"},
                {L"--family-port", "port"}, {L"--area", "area"}, {L"--agency", "agency"}};
            const char* key = nullptr;
            for (const auto& f : fields)
                if (opt == f.first) key = f.second;
            if (!key) return Usage("unknown option " + Utf8(opt));
            if (!value(&v) || !ApplyInitChange(&init, key, v)) return Usage("bad value of " + Utf8(opt));
        } else if (!ParseHallScript(Utf8(opt), &steps, &error)) {
            return Usage(error);
        }
    }

    HallPeer peer(Out);
    peer.InitFields() = init;
    peer.SetKeepAlive(keepAlive.keepAlive, keepAlive.periodMs);
    if (!peer.Listen(port)) return Usage("cannot listen on 127.0.0.1");
    Out("port " + std::to_string(peer.Port()));
    const std::wstring portText = std::to_wstring(peer.Port());
    for (size_t at; (at = args.find(L"%PORT%")) != std::wstring::npos;) args.replace(at, 6, portText);
    if (!peer.StartHost(host, args)) return 2;
    if (readStdin) std::thread(ReadStdin).detach();

    const uint64_t deadline = GetTickCount64() + uint64_t(timeoutSeconds * 1000);
    size_t next = 0;
    auto run = [&](const HallStep& step) {
        if (step.kind == HallStep::kShot) SaveScreen(screens, step.title);
        else if (step.kind == HallStep::kClick) ClickAt(step.x, step.y);
        else if (step.kind == HallStep::kType) TypeText(step.title);
        else if (step.kind == HallStep::kDoubleClick) DoubleClickAt(step.x, step.y);
        else if (step.kind == HallStep::kDrag) Drag(step);
        else if (step.kind == HallStep::kMove) MoveHostWindow(peer.HostProcessId(), step.title, step.x, step.y);
        else peer.RunStep(step);
    };
    while (peer.HostRunning()) {
        if (GetTickCount64() >= deadline) {
            Out("# time-out: ending the host");
            peer.TerminateHost(1);
            return 124;
        }
        if (!peer.Linked()) {
            if (!peer.AcceptLink(50)) continue;
        }
        // Command-line steps in their order, each when its time has come; standard input's at once
        // or at their time.
        while (next < steps.size() && (steps[next].atMs < 0 || peer.LinkMs() >= uint64_t(steps[next].atMs)))
            run(steps[next++]);
        {
            std::lock_guard<std::mutex> guard(g_stepLock);
            for (auto it = g_stdinSteps.begin(); it != g_stdinSteps.end();) {
                if (it->atMs < 0 || peer.LinkMs() >= uint64_t(it->atMs)) {
                    run(*it);
                    it = g_stdinSteps.erase(it);
                } else {
                    ++it;
                }
            }
        }
        Sleep(20);
    }
    const long code = peer.WaitHostExit(0);
    Out("# host ended with " + std::to_string(code));
    std::fflush(stdout);
    // The stdin reader may still block on its read; end without waiting for it.
    std::_Exit(int(code));
}
