// zqFamilyPeer: the stand-in family server on 127.0.0.1 until standard input closes or the line
// "quit" arrives; every other line is a command of FamilyPeer::Command. Prints "port N" once it
// listens, then its log.
//   zqFamilyPeer [--port N] [--seed FILE | --families N --members M [--area A] [--agency G]]
//                [--key TEXT] [--program-folder DIR] [--cipher] [--one-byte] [--silent]
//                [--text normal|unterminated|invalid|markup] [--break SUB|vip]...
//                [--close-after SUB[:reset]] [--restart-after SUB:MS] [--refuse] [--delay MS]
//                [--part N] [--command "LINE"]...
// Without --key the packet key text is "enSeri" of section "Data" in the program folder's
// "config\ProDataInfo.ini" (default: the bin folder beside this program's folder), else empty.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testing/peers/family/FamilyPeer.h"

namespace {

// A plain INI value; empty when the file, the section or the key is missing.
std::string IniValue(const std::string& file, const std::string& section, const std::string& key) {
    std::ifstream in(file);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            current = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (current == section && eq != std::string::npos && line.substr(0, eq) == key) return line.substr(eq + 1);
    }
    return "";
}

std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? "." : path.substr(0, cut);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zqFamilyPeer [--port N] [--seed FILE | --families N --members M] [--key TEXT]\n"
                 "       [--program-folder DIR] [--cipher] [--one-byte] [--silent] [--text MODE]\n"
                 "       [--break SUB]... [--close-after SUB[:reset]] [--restart-after SUB:MS]\n"
                 "       [--refuse] [--delay MS] [--part N] [--command LINE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string seedFile, key, programFolder = FolderOf(FolderOf(argv[0])) + "/bin";
    bool haveKey = false;
    long families = -1, members = 0, area = 0, agency = 1;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--cipher") commands.push_back("cipher on");
        else if (a == "--one-byte") commands.push_back("onebyte on");
        else if (a == "--silent") commands.push_back("silence on");
        else if (a == "--refuse") commands.push_back("agree off");
        else if (!(v = next())) return Usage();
        else if (a == "--port") port = std::atoi(v);
        else if (a == "--seed") seedFile = v;
        else if (a == "--families") families = std::atol(v);
        else if (a == "--members") members = std::atol(v);
        else if (a == "--area") area = std::atol(v);
        else if (a == "--agency") agency = std::atol(v);
        else if (a == "--key") { key = v; haveKey = true; }
        else if (a == "--program-folder") programFolder = v;
        else if (a == "--text") commands.push_back(std::string("text ") + v);
        else if (a == "--break") commands.push_back(std::string("break ") + v);
        else if (a == "--delay") commands.push_back(std::string("delay ") + v);
        else if (a == "--part") commands.push_back(std::string("part ") + v);
        else if (a == "--command") commands.push_back(v);
        else if (a == "--close-after") {
            std::string s = v;
            const size_t colon = s.find(':');
            commands.push_back("close-after " + s.substr(0, colon) + (colon == std::string::npos ? "" : " " + s.substr(colon + 1)));
        } else if (a == "--restart-after") {
            std::string s = v;
            const size_t colon = s.find(':');
            if (colon == std::string::npos) return Usage();
            commands.push_back("restart-after " + s.substr(0, colon) + " " + s.substr(colon + 1));
        } else return Usage();
    }
    FamilySeed seed = FamilySeed::Default();
    std::string error;
    if (!seedFile.empty() && !FamilySeed::Load(seedFile, seed, &error)) {
        std::fprintf(stderr, "zqFamilyPeer: %s\n", error.c_str());
        return 1;
    }
    if (families >= 0) seed = FamilySeed::Generate(uint32_t(families), uint32_t(members), uint32_t(area), uint32_t(agency));
    if (!haveKey) key = IniValue(programFolder + "/config/ProDataInfo.ini", "Data", "enSeri");

    FamilyPeer peer(seed);
    peer.SetKeyText(key);
    for (const std::string& c : commands) {
        if (!peer.Command(c)) {
            std::fprintf(stderr, "zqFamilyPeer: bad switch value: %s\n", c.c_str());
            return 2;
        }
    }
    const int listening = peer.Start(port);
    if (!listening) {
        std::fprintf(stderr, "zqFamilyPeer: cannot listen\n");
        return 1;
    }
    std::printf("port %d\n", listening);
    std::fflush(stdout);
    peer.SetEcho(true);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "quit") break;
        peer.Command(line);
    }
    peer.Stop();
    return 0;
}
