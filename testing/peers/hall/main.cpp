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
