// AES-128 block throughput and MD5 throughput of the updater against OpenSSL. OpenSSL reads
// OPENSSL_ia32cap once at start-up, so each of its variants runs in a child process of this
// program with its own mask: AES-NI on, AES-NI off (the vector-permute path), and AES-NI and
// SSSE3 off (the table-driven path, the one our cipher is measured against).
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "updater/Aes.h"
#include "updater/Md5.h"

namespace {

const std::size_t kBytes = 64u << 20;

double Seconds(const std::chrono::steady_clock::time_point& t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <typename F>
double BestMBps(F run) {
    double best = 0;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const double mbps = kBytes / 1048576.0 / Seconds(t0);
        if (mbps > best) best = mbps;
    }
    return best;
}

std::vector<uint8_t> Data() {
    std::vector<uint8_t> d(kBytes);
    uint32_t x = 12345;
    for (auto& b : d) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    return d;
}

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

volatile uint8_t g_sink;

void OpenSslChild(const char* what) {
    std::vector<uint8_t> data = Data(), out(kBytes + 32);
    double mbps = 0;
    if (!std::strcmp(what, "md5")) {
        mbps = BestMBps([&] {
            unsigned char d[EVP_MAX_MD_SIZE];
            unsigned int len = 0;
            EVP_Digest(data.data(), data.size(), d, &len, EVP_md5(), nullptr);
            g_sink = d[0];
        });
    } else {
        const bool enc = !std::strcmp(what, "aes-enc");
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr, enc ? 1 : 0);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        mbps = BestMBps([&] {
            int len = 0;
            EVP_CipherUpdate(ctx, out.data(), &len, data.data(), static_cast<int>(data.size()));
            g_sink = out[0];
        });
        EVP_CIPHER_CTX_free(ctx);
    }
    std::printf("%.1f\n", mbps);
}

double RunChild(const char* self, const char* mask, const char* what) {
    std::string cmd = std::string(mask ? std::string("OPENSSL_ia32cap=") + mask + " " : std::string("env -u OPENSSL_ia32cap ")) +
                      "'" + self + "' --openssl " + what;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    double v = 0;
    if (std::fscanf(p, "%lf", &v) != 1) v = 0;
    pclose(p);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--openssl")) {
        OpenSslChild(argv[2]);
        return 0;
    }
    std::vector<uint8_t> data = Data();
    AesContext ctx;
    AesSetKey(ctx, kKey);
    const double oursEnc = BestMBps([&] {
        for (std::size_t i = 0; i < kBytes; i += 16) AesEncryptBlock(ctx, &data[i], &data[i]);
    });
    const double oursDec = BestMBps([&] {
        for (std::size_t i = 0; i < kBytes; i += 16) AesDecryptBlock(ctx, &data[i], &data[i]);
    });
    const double oursMd5 = BestMBps([&] {
        MD5_CTX md5;
        md5.MD5Update(data.data(), static_cast<unsigned>(data.size()));
        unsigned char d[16];
        md5.MD5Final(d);
        g_sink = d[0];
    });

    // Bit 57 is AES-NI, bit 41 SSSE3 (word 1 of the capability vector, ECX of leaf 1).
    const char* noAesNi = "~0x200000000000000";
    const char* tables = "~0x200020000000000";
    const char* self = "/proc/self/exe";
    char path[4096];
    const ssize_t n = readlink(self, path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        self = path;
    }
    struct Row { const char* what; double ours; } rows[] = {{"aes-enc", oursEnc}, {"aes-dec", oursDec}};
    // The targets: AES at least 0.8 of OpenSSL's table-driven path (the same kind of code as
    // ours), MD5 at least 0.8 of OpenSSL's. The ratio against the vector path is shown for
    // information only.
    constexpr double kTarget = 0.8;
    auto verdict = [](double ratio) { return ratio >= kTarget ? "met" : "MISSED"; };
    std::printf("AES-128 per block, MB/s (ratio = ours / OpenSSL)\n");
    std::printf("%-8s %9s %14s %14s %14s   %-26s %s\n", "", "ours", "ossl-tables", "ossl-noAESNI", "ossl-AESNI",
                "r-tables (target >= 0.80)", "r-noNI (no target)");
    for (const Row& r : rows) {
        const double t = RunChild(self, tables, r.what);
        const double v = RunChild(self, noAesNi, r.what);
        const double a = RunChild(self, nullptr, r.what);
        const double rt = t ? r.ours / t : 0;
        std::printf("%-8s %9.1f %14.1f %14.1f %14.1f   %5.2f %-20s %5.2f\n", r.what, r.ours, t, v, a, rt, verdict(rt),
                    v ? r.ours / v : 0);
    }
    const double om = RunChild(self, nullptr, "md5");
    const double rm = om ? oursMd5 / om : 0;
    std::printf("MD5, MB/s: ours %.1f, OpenSSL %.1f, ratio %.2f (target >= 0.80: %s)\n", oursMd5, om, rm, verdict(rm));
    return 0;
}
