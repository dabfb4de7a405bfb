// zqRoomPeer: the stand-in game-room server on loopback addresses, and optionally the "z"
// server, until stdin closes or the line "quit" arrives. Every message received is printed.
//   zqRoomPeer <key text> <address>:<notice|silent|none>[:<delay ms>][:<ok|fail=CODE[,BODY]|close>] ...
//   zqRoomPeer <key text> z
// Prints "port N" once it listens (the room port, or the "z" port).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "testing/peers/room/RoomPeer.h"

namespace {

bool ParseScript(const std::string& arg, RoomProxyScript& s) {
    std::vector<std::string> parts;
    std::stringstream in(arg);
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    if (parts.size() < 2) return false;
    s.address = parts[0];
    if (parts[1] == "notice") s.connected = RoomProxyScript::Connected::Notice;
    else if (parts[1] == "silent") s.connected = RoomProxyScript::Connected::Silent;
    else if (parts[1] == "none") s.connected = RoomProxyScript::Connected::NoListener;
    else return false;
    size_t next = 2;
    if (parts.size() > next && !parts[next].empty() && std::isdigit(static_cast<unsigned char>(parts[next][0]))) {
        s.noticeDelayMs = std::atoi(parts[next].c_str());
        ++next;
    }
    if (parts.size() > next) {
        const std::string& login = parts[next];
        if (login == "ok") {
            s.login = RoomProxyScript::Login::Succeed;
        } else if (login == "close") {
            s.login = RoomProxyScript::Login::Close;
        } else if (login.rfind("fail=", 0) == 0) {
            s.login = RoomProxyScript::Login::Fail;
            const std::string rest = login.substr(5);
            const size_t comma = rest.find(',');
            // Base 0 also accepts hexadecimal, so 0x10 is 16. Without a comma, substr takes the
            // whole rest.
            s.failCode = uint32_t(std::strtoul(rest.substr(0, comma).c_str(), nullptr, 0));
            // "fail=5,0" sends a body of four zero bytes, while "fail=5" sends none.
            if (comma != std::string::npos) {
                s.failHasBody = true;
                s.failBody = int32_t(std::strtol(rest.substr(comma + 1).c_str(), nullptr, 0));
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: zqRoomPeer <key text> <address>:<notice|silent|none>[:<delay ms>][:<ok|fail=CODE[,BODY]|close>] ...\n"
                     "       zqRoomPeer <key text> z\n");
        return 2;
    }
    const std::string key = argv[1];
    CRoomPeer room(key);
    CZPeer z(key);
    int port = 0;
    if (std::string(argv[2]) == "z") {
        // Set before Start because m_echo is a plain bool that the server's threads read.
        z.Log().SetEcho(true);
        port = z.Start();
    } else {
        std::vector<RoomProxyScript> scripts;
        for (int i = 2; i < argc; ++i) {
            RoomProxyScript s;
            if (!ParseScript(argv[i], s)) {
                std::fprintf(stderr, "zqRoomPeer: bad script \"%s\"\n", argv[i]);
                return 2;
            }
            scripts.push_back(s);
        }
        room.Log().SetEcho(true);
        port = room.Start(scripts);
    }
    if (!port) {
        std::fprintf(stderr, "zqRoomPeer: cannot listen\n");
        return 1;
    }
    std::printf("port %d\n", port);
    // Piped output is buffered, so without the flush a parent process could wait for the port
    // forever.
    std::fflush(stdout);
    std::string line;
    // The servers work on their own threads; this one only waits for the end.
    while (std::getline(std::cin, line) && line != "quit") {
    }
    // Only one server was started; for the other, Stop finds nothing to join or close.
    room.Stop();
    z.Stop();
    return 0;
}
