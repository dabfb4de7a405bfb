/*
 * Sends one GET on a detached thread and waits a bounded time for its status code. SendWebNotice
 * starts the thread and blocks on a future, while Request does the blocking WinINet work and
 * returns its result through a shared promise. Failures inside Request are written to the debugger
 * output and come back as 0.
 */
#include "uninstaller/WebNotice.h"

#include <windows.h>
#include <wininet.h>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "common/WinHandles.h"

namespace uninst {
namespace {

void LogLine(const char* format, const char* text) {
    char line[2048];
    std::snprintf(line, sizeof(line), format, text);
    OutputDebugStringA(line);
}

unsigned long Request(const std::string& address) {
    DWORD state = 0;
    InternetGetConnectedState(&state, 0);
    char agent[32];
    std::snprintf(agent, sizeof(agent), "Agent%ld", static_cast<long>(GetTickCount()));
    const DWORD access = (state & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG
                                                             : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
    const zq::InternetHandle net(InternetOpenA(agent, access, nullptr, nullptr, 0));
    char message[1024];
    if (!net) {
        std::snprintf(message, sizeof(message), "InternetOpen错误. %d.", static_cast<int>(GetLastError()));
        LogLine("online_log %s", message);
        return 0;
    }
    // Set on the session before the URL is opened, because the request handle inherits these
    // values when it is created.
    DWORD timeout = kNoticeTimeoutMs;
    InternetSetOptionA(net.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout));
    InternetSetOptionA(net.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
    InternetSetOptionA(net.get(), INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof(timeout));

    static const char kHeaders[] = "Accept: */*\r\n\r\n";
    const zq::InternetHandle request(InternetOpenUrlA(
        net.get(), address.c_str(), kHeaders, static_cast<DWORD>(-1),
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0));
    if (!request) {
        // Read before any other call can overwrite the thread's last error; it is reported when
        // the server left no response text.
        const DWORD error = GetLastError();
        DWORD code = 0;
        char response[512] = {};
        DWORD length = sizeof(response);
        if (InternetGetLastResponseInfoA(&code, response, &length) && length > 0)
            std::snprintf(message, sizeof(message), "InternetOpenUrl 错误.\n网址:%s.\n错误信息:%s.",
                          address.c_str(), response);
        else
            std::snprintf(message, sizeof(message), "InternetOpenUrl 错误.\n网址:%s.\n错误号:%d.",
                          address.c_str(), static_cast<int>(error));
        LogLine("online_log %s", message);
        return 0;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    // The number flag makes WinINet write a DWORD rather than text. An HTTP error such as 404 is
    // returned as 404, not as 0.
    if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr)) {
        LogLine("online_log HttpQueryInfo %s", address.c_str());
        return 0;
    }
    return status;
}

}  // namespace

unsigned long SendWebNotice(const std::string& address, unsigned waitMs) {
    // The request owns its copy of the address and its result, so a request given up on can
    // go on (or be ended with the process) without touching anything of the caller's.
    auto result = std::make_shared<std::promise<unsigned long>>();
    std::future<unsigned long> answer = result->get_future();
    try {
        // Detached so that returning early does not wait for the request. A connect of 9 s and an
        // answer after another 9 s stay within the 10 s timeouts, yet pass the default 15 s wait,
        // so the caller gets 0.
        std::thread([address, result] { result->set_value(Request(address)); }).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    if (answer.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready) return 0;
    return answer.get();
}

}  // namespace uninst
