// Replays a fuzz target over every input of its corpus folder, so that each seed and each input
// that once broke a parser is run again on every test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"

TEST(FuzzReplay, EveryCorpusInputRunsClean) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(ZQ_FUZZ_CORPUS))
        if (e.is_regular_file()) inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "no inputs in " << ZQ_FUZZ_CORPUS;
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        ASSERT_TRUE(in) << p;
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Named before it runs: a sanitizer report ends the process before gtest could say it.
        std::fprintf(stderr, "replay %s (%zu bytes)\n", p.filename().c_str(), bytes.size());
        // A copy of exactly the input's size, so a read past its end is caught.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    }
}
