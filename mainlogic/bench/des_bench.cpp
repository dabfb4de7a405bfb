// DES-ECB throughput of our cipher against OpenSSL's DES-ECB (legacy provider), in one run.
// Two shapes: bulk (one key, a large buffer) and frame-sized (a fresh key for each 256-byte
// message, as every packet cipher frame has its own key).
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mainlogic/Des.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times `runs` calls five times over and keeps the fastest, as interruptions can only make a round
// slower. A megabyte is 1e6 bytes: 65536 bytes times 200 runs in 0.1 s gives about 131 MB/s.
template <typename F>
double BestMBps(size_t bytesPerRun, int runs, F&& run) {
    double best = 0;
    for (int rep = 0; rep < 5; ++rep) {
        const auto t0 = Clock::now();
        for (int i = 0; i < runs; ++i) run(i);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        best = std::max(best, double(bytesPerRun) * runs / s / 1e6);
    }
    return best;
}

// A write to a volatile must really happen, so storing an output byte here keeps the compiler from
// dropping the cipher work.
volatile uint8_t g_sink;

}  // namespace

int main() {
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading any provider by hand turns off OpenSSL's automatic loading of the default one, so it
    // is loaded explicitly too.
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* cipher = legacy ? EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr) : nullptr;
    if (!cipher) {
        std::fprintf(stderr, "des_bench: OpenSSL's legacy provider offers no DES-ECB\n");
        ERR_print_errors_fp(stderr);
        return 1;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();

    std::vector<uint8_t> in(1 << 16), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 31 + 7);
    uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

    // Both must agree before their speeds mean anything.
    int outLen = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key, nullptr);
    // Without padding the output is exactly as long as the input: 65536 bytes are 8192 whole
    // blocks, and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &outLen, in.data(), int(in.size()));
    std::vector<uint8_t> ours(in.size());
    CDes(key, CDes::Encrypt).ProcessBlocks(in.data(), ours.data(), in.size() / 8);
    if (ours != out) {
        std::fprintf(stderr, "des_bench: our ciphertext differs from OpenSSL's\n");
        return 1;
    }

    // The key schedule is built outside the timed part, so the bulk figure covers block processing
    // alone.
    const CDes des(key, CDes::Encrypt);
    const double oursBulk = BestMBps(in.size(), 200, [&](int) {
        des.ProcessBlocks(in.data(), out.data(), in.size() / 8);
        g_sink = out[0];
    });
    const double sslBulk = BestMBps(in.size(), 200, [&](int) {
        EVP_EncryptUpdate(ctx, out.data(), &outLen, in.data(), int(in.size()));
        g_sink = out[0];
    });

    constexpr size_t kFrame = 256;
    const double oursFrame = BestMBps(kFrame, 20000, [&](int i) {
        key[2] = uint8_t(i);
        // The cipher object is built inside the timed part on purpose, so key setup counts for
        // each 32-block message.
        const CDes frameDes(key, CDes::Encrypt);
        frameDes.ProcessBlocks(in.data(), out.data(), kFrame / 8);
        g_sink = out[0];
    });
    const double sslFrame = BestMBps(kFrame, 20000, [&](int i) {
        key[2] = uint8_t(i);
        // A null cipher keeps the one already set in the context, so only the new key is set up,
        // matching our side.
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, nullptr);
        EVP_EncryptUpdate(ctx, out.data(), &outLen, in.data(), int(kFrame));
        g_sink = out[0];
    });

    std::printf("DES-ECB bulk (64 KiB, one key):   ours %7.1f MB/s  OpenSSL %7.1f MB/s  ratio %.2f\n",
                oursBulk, sslBulk, oursBulk / sslBulk);
    std::printf("DES-ECB frames (256 B, new key):  ours %7.1f MB/s  OpenSSL %7.1f MB/s  ratio %.2f\n",
                oursFrame, sslFrame, oursFrame / sslFrame);
    // The target is only reported: a missed one still ends with exit code 0, while a missing
    // cipher or differing output ends with 1.
    std::printf("target: bulk ratio at least 0.80 -> %s\n", oursBulk / sslBulk >= 0.8 ? "met" : "MISSED");

    // The context and the cipher are released before the provider that implements them is
    // unloaded.
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    OSSL_PROVIDER_unload(legacy);
    if (deflt) OSSL_PROVIDER_unload(deflt);
    return 0;
}
