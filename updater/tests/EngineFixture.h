// What the engine's tests under Wine share: a game folder and a server folder in fresh
// scratch folders, the local HTTP server on a thread of the test process, a recorder in
// place of the message boxes and of the progress bar, and no retry pauses.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"
#include "updater/UpdateEngine.h"
#include "updater/tests/TestFiles.h"

namespace enginetest {

struct BarRecorder : IProgressBar {
    std::mutex lock;
    std::vector<float> positions;
    void SetPos(float fraction) override {
        std::lock_guard<std::mutex> g(lock);
        positions.push_back(fraction);
    }
};

inline std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
}

inline int WINAPI RecordBox(HWND, const char* text, const char* caption, UINT type) {
    EXPECT_STREQ(caption, "错误");
    EXPECT_EQ(type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    Boxes().push_back(text);
    return IDOK;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Boxes().clear();
        SetUpdaterMessageBox(&RecordBox);
        SetUpdateSleep([](unsigned) {});
        g_bCancel = false;
        g_pProgress = &bar;
        g_pUpdateDlg = nullptr;
        SetSetting(g_szGameDir, (game.path() + "\\").c_str());
        ASSERT_NE(server.Start(site.path()), 0);
    }
    void TearDown() override {
        server.Stop();
        g_pProgress = nullptr;
        g_bCancel = false;
        SetUpdaterMessageBox(nullptr);
        SetUpdateSleep(nullptr);
        SetCurrentDirectoryA(site.path().c_str());   // leave the game folder so it can go
    }

    testfiles::ScratchDir game;
    testfiles::ScratchDir site;
    HttpPeer server;
    BarRecorder bar;
};

inline std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    unsigned x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

}  // namespace enginetest
