// zqHttpPeer: serves a folder on 127.0.0.1 until stdin closes or the line "quit" arrives.
//   zqHttpPeer <folder> [port] [bytes-per-second]
// Prints "port N" once it listens.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "testing/peers/http/HttpPeer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zqHttpPeer <folder> [port] [bytes-per-second]\n");
        return 2;
    }
    HttpPeer peer;
    if (argc > 3) peer.SetRate(std::strtoull(argv[3], nullptr, 10));
    const int port = peer.Start(argv[1], argc > 2 ? std::atoi(argv[2]) : 0);
    if (!port) {
        std::fprintf(stderr, "zqHttpPeer: cannot listen\n");
        return 1;
    }
    std::printf("port %d\n", port);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
    peer.Stop();
    return 0;
}
