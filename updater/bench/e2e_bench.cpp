// The end-to-end time of bringing a 200 MB folder of 2,000 files up to date from the local
// server, against the limit: curl fetching the same files (each gzip-compressed) and gzip -d
// unpacking them. The update is made with the system's own packer (20 compressed packs) and
// run under Wine by update_e2e_driver.exe of the Windows tree.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "testing/peers/http/HttpPeer.h"
#include "updater/tool/MakeUpdate.h"

namespace {

// The average size comes to 209715200 / 2000 = 104857 bytes a file. The sizes drawn below vary
// around it, so the real total is only close to kTotal.
const int kFolders = 20, kFilesPerFolder = 100;
const std::size_t kTotal = 200u << 20;

// Seconds on a clock that is never set back. Only the difference of two calls means anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// Text-like content that compresses about 3:1, different in every file.
std::string Content(std::size_t size, unsigned seed) {
    static const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                                  "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"};
    std::string s;
    s.reserve(size + 16);
    // The multiplier is odd, so different seeds give different start states modulo 2^32; seed 0
    // starts at 1.
    uint32_t x = seed * 2654435761u + 1;
    // Each round adds a whole word, a digit, a letter and a space, at most 11 characters. The text
    // can therefore run up to 10 past size, which the 16 spare bytes reserved above absorb.
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) & 15];
        s += static_cast<char>('0' + ((x >> 8) % 10));
        s += static_cast<char>('a' + ((x >> 3) % 26));
        s += ' ';
    }
    // Cuts the last group so that the length is exactly size.
    s.resize(size);
    return s;
}

bool WriteAll(const std::string& path, const std::string& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that the file is closed after a short write too. It also flushes the
    // buffer, so a full disk may show only here.
    return std::fclose(f) == 0 && ok;
}

// Wine maps drive Z: to the host's root by default: /tmp/a/game becomes Z:\tmp\a\game.
std::string WinPath(const std::string& unixPath) {
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

}  // namespace

int main() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return 1;
    // readlink writes no terminator; the size passed above keeps one byte free for it.
    exe[n] = '\0';
    std::string build = exe;
    // Drops the program's name and two folders above it: /b/updater/bench/x becomes /b.
    for (int i = 0; i < 3; ++i) build = build.substr(0, build.rfind('/'));
    const std::string driver = build + "/tests/update_e2e_driver.exe";
    const std::string wineRun = std::string(ZQ_SOURCE_ROOT) + "/testing/wine-run.sh";
    if (access(driver.c_str(), F_OK) != 0) {
        std::printf("update_e2e_bench: %s is not built (Windows tree)\n", driver.c_str());
        // A missing driver counts as a skipped run, not as a failure.
        return 0;
    }

    char tmpl[] = "/tmp/zqe2eXXXXXX";
    const std::string root = mkdtemp(tmpl);
    // ref lies under site, so the server that hands out the update also serves curl's files.
    const std::string src = root + "/src", site = root + "/site", ref = site + "/ref";
    Sh("mkdir -p '" + src + "' '" + ref + "' '" + root + "/game' '" + root + "/limit'");
    std::printf("making %d files of %zu MB in all ...\n", kFolders * kFilesPerFolder, kTotal >> 20);
    std::fflush(stdout);
    // Pack i holds the folder dNN, so its content lands in game/dNN.
    std::vector<std::thread> workers;
    for (int d = 0; d < kFolders; ++d) {
        // d is copied because the loop changes it while the thread runs. The strings taken by
        // reference outlive the threads, which are joined below.
        workers.emplace_back([&, d] {
            char dir[64];
            std::snprintf(dir, sizeof dir, "d%02d", d);
            const std::string wrap = src + "/w" + std::to_string(d) + "/" + dir;
            Sh("mkdir -p '" + wrap + "' '" + ref + "/" + dir + "'");
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const unsigned seed = static_cast<unsigned>(d * kFilesPerFolder + f);
                // Half the average plus 0 to 104856 bytes, so 52428 to 157284. For d = 3, f = 7
                // the seed is 307: 307 * 7919 modulo 104857 is 19422, giving 71850 bytes.
                const std::size_t size = (kTotal / (kFolders * kFilesPerFolder)) / 2 + (seed * 7919u) % (kTotal / (kFolders * kFilesPerFolder));
                const std::string data = Content(size, seed);
                const std::string name = "/f" + std::to_string(f) + ".dat";
                WriteAll(wrap + name, data);
                gzFile gz = gzopen((ref + "/" + dir + name + ".gz").c_str(), "wb6");
                gzwrite(gz, data.data(), static_cast<unsigned>(data.size()));
                gzclose(gz);
            }
        });
    }
    // The packer reads these folders next, so every file must be complete by then.
    for (auto& t : workers) t.join();

    HttpPeer server;
    if (!server.Start(site)) {
        std::printf("update_e2e_bench: cannot start the server\n");
        return 1;
    }
    MakeUpdateOptions o;
    for (int d = 0; d < kFolders; ++d) o.folders.push_back(src + "/w" + std::to_string(d));
    o.outDir = site + "/up";
    o.baseUrl = server.Url("/up");
    o.version = "1.0";
    o.compress = true;
    std::string error;
    // Packing ends before the first clock reading, so neither side's time includes it.
    if (!MakeUpdate(o, error)) {
        std::printf("update_e2e_bench: %s\n", error.c_str());
        return 1;
    }

    // The limit: one curl for all files (keep-alive), one gzip -d for all of them.
    std::string config;
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kFilesPerFolder; ++f) {
            char rel[64];
            std::snprintf(rel, sizeof rel, "d%02d/f%d.dat.gz", d, f);
            // curl pairs each url with its output in order; --create-dirs makes the dNN folders
            // under limit.
            config += "url = \"" + server.Url(std::string("/ref/") + rel) + "\"\noutput = \"" + root + "/limit/" + rel + "\"\n";
        }
    WriteAll(root + "/curl.cfg", config);
    const double c0 = Now();
    Sh("curl -s --create-dirs -K '" + root + "/curl.cfg'");
    const double c1 = Now();
    // Replaces each fN.dat.gz by fN.dat, which leaves the same names as the updated game folder
    // and lets diff compare the two trees.
    Sh("gzip -d -r '" + root + "/limit'");
    const double c2 = Now();

    const double u0 = Now();
    const std::string cmd = "'" + wineRun + "' '" + driver + "' '" + WinPath(root + "/game") + "' '" +
                            server.Url("/up/config.ini") + "' 1.0";
    FILE* p = popen(cmd.c_str(), "r");
    // -1 stays if the command could not be started, and -2 marks output without the expected line;
    // otherwise it is the worker's own code.
    int rc = -1;
    double ms = 0;
    if (p) {
        if (std::fscanf(p, "rc=%d ms=%lf", &rc, &ms) != 2) rc = -2;
        pclose(p);
    }
    // Read after pclose, which waits for the command to end, so this span covers Wine's start and
    // exit as well as the worker.
    const double u1 = Now();
    // diff returns 0 only if both trees hold the same names and contents, so a missing or an extra
    // file also counts as different.
    const bool same = Sh("diff -r -q '" + root + "/limit' '" + root + "/game' >/dev/null") == 0;
    server.Stop();

    const double limit = c2 - c0, update = ms / 1000.0;
    std::printf("limit: curl %.2f s + gzip -d %.2f s = %.2f s\n", c1 - c0, c2 - c1, limit);
    std::printf("update: worker %.2f s (with Wine start %.2f s), rc %d, result %s\n", update, u1 - u0, rc,
                same ? "identical" : "DIFFERENT");
    // The target holds for the worker's own time; Wine's start-up is shown for information.
    const double ratio = update / limit;
    std::printf("ratio update / limit: %.2f (worker; target <= 1.50: %s), %.2f (with Wine start; no target)\n", ratio,
                ratio <= 1.5 ? "met" : "MISSED", (u1 - u0) / limit);
    Sh("rm -rf '" + root + "'");
    return 0;
}
