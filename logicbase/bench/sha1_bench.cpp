// SHA1 throughput against OpenSSL's SHA-1. OpenSSL reads OPENSSL_ia32cap once at start-up, so
// each of its variants runs in a child process of this program with its own mask: everything
// on (the SHA extensions or AVX2 on a machine that has them), and the SHA extensions and the
// vector paths (SSSE3, AVX, AVX2) off, which leaves its scalar code: the kind of code ours is
// and the one the target is set against.
#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "logicbase/hash/SHA1.h"

namespace {

const std::size_t kBytes = 64u << 20;

template <typename F>
double BestMBps(F run) {
    double best = 0;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (kBytes / 1048576.0 / s > best) best = kBytes / 1048576.0 / s;
    }
    return best;
}

std::vector<unsigned char> Data() {
    std::vector<unsigned char> d(kBytes);
    uint32_t x = 12345;
    for (auto& b : d) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
    return d;
}

volatile unsigned g_sink;

void OpenSslChild() {
    const std::vector<unsigned char> data = Data();
    const double mbps = BestMBps([&] {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(data.data(), data.size(), d, &len, EVP_sha1(), nullptr);
        g_sink = d[0];
    });
    std::printf("%.1f\n", mbps);
}

double RunChild(const char* self, const char* mask) {
    const std::string cmd = (mask ? std::string("OPENSSL_ia32cap=") + mask + " " : std::string("env -u OPENSSL_ia32cap ")) +
                            "'" + self + "' --openssl";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    double v = 0;
    if (std::fscanf(p, "%lf", &v) != 1) v = 0;
    pclose(p);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--openssl")) {
        OpenSslChild();
        return 0;
    }
    const std::vector<unsigned char> data = Data();
    const double ours = BestMBps([&] {
        SHA1 sha;
        sha.Input(data.data(), static_cast<unsigned>(data.size()));
        unsigned int d[5];
        sha.Result(d);
        g_sink = d[0];
    });

    // Word 1 of the capability vector: bit 41 SSSE3, bit 60 AVX (ECX of leaf 1). Word 2: bit 5
    // AVX2, bit 29 the SHA extensions (EBX of leaf 7).
    const char* scalar = "~0x1000020000000000:~0x20000020";
    char path[4096];
    const char* self = "/proc/self/exe";
    const ssize_t n = readlink(self, path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        self = path;
    }
    const double masked = RunChild(self, scalar);
    const double full = RunChild(self, nullptr);
    constexpr double kTarget = 0.8;
    const double ratio = masked ? ours / masked : 0;
    std::printf("SHA-1, MB/s (ratio = ours / OpenSSL)\n");
    std::printf("ours %.1f, OpenSSL scalar (SHA and vector paths masked) %.1f, ratio %.2f (target >= 0.80: %s)\n",
                ours, masked, ratio, ratio >= kTarget ? "met" : "MISSED");
    std::printf("OpenSSL unmasked %.1f, ratio %.2f (no target)\n", full, full ? ours / full : 0);
    return 0;
}
