// The sound singleton with the real audio library: what reaches the sound system (through the
// stand-in's trace) and the players' own state. The program folder is this test's own
// musictest/ folder; the tests write its client\Audio\Audio.ini and sound files.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/IAudioPlay.h"
#include "logicbase/XMusic.h"
#include "platform/fmod/fmodex.h"
#include "platform/fmod/tests/TestWav.h"

namespace {

std::vector<std::string> g_started;
std::vector<std::string> g_created;
void Record(const zqfmod_Event* e, void*) {
    if (e->kind == ZQFMOD_EVENT_START) g_started.push_back(e->path);
    if (e->kind == ZQFMOD_EVENT_CREATE) g_created.push_back(e->path);
}

std::string Folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.rfind('\\'));
}
std::string SoundDir() { return Folder() + "\\client\\Audio"; }
std::string Sound(const char* name) { return SoundDir() + "\\" + name; }
std::string Ini() { return SoundDir() + "\\Audio.ini"; }

void SetIni(const char* section, const char* key, const char* value) {
    WritePrivateProfileStringA(section, key, value, Ini().c_str());
}

class MusicTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zqfmod_UseManualClock(1);
        zqfmod_SetTrace(Record, nullptr);
        CreateDirectoryA((Folder() + "\\client").c_str(), nullptr);
        CreateDirectoryA(SoundDir().c_str(), nullptr);
        DeleteFileA(Ini().c_str());
        for (const char* n : {"bk1.wav", "bk2.wav", "click.wav", "hover.wav"}) zqtest::WriteSilentWav(Sound(n), 500);
    }
    void SetUp() override {
        music = XMusic::Inst();
        music->SetFAudioFlag(true);
        music->SetFBAudioFlag(true);
        g_started.clear();
        g_created.clear();
    }
    XMusic* music = nullptr;
};

TEST_F(MusicTest, OneInstanceWithTwoPlayersAndBothSwitchesOn) {
    // Runs first: the switches and the value as the constructor left them.
    EXPECT_TRUE(music->GetFAudioFlag());
    EXPECT_TRUE(music->GetFBAudioFlag());
    EXPECT_EQ(music->GetCurVal(), 0);
    music->SetCurVal(7);
    EXPECT_EQ(XMusic::Inst()->GetCurVal(), 7);
    EXPECT_EQ(XMusic::Inst(), music);
    ASSERT_NE(music->GetBkAudio(), nullptr);
    ASSERT_NE(music->GetFAudio(), nullptr);
    EXPECT_NE(music->GetBkAudio(), music->GetFAudio());
    music->SetCurVal(0);
}

TEST_F(MusicTest, BackgroundListComesFromAudioIni) {
    IAudioPlay* bk = music->GetBkAudio();
    // A count that is 0, missing or not a number adds nothing, yet looping is turned on.
    for (const char* count : std::vector<const char*>{"0", nullptr, "abc"}) {
        SetIni("backmusic", "count", count);
        bk->SetLoop(false);
        music->LoadBKAudio();
        EXPECT_TRUE(bk->GetLoop()) << (count ? count : "missing");
        music->PlayBKAudio(true);
        EXPECT_TRUE(g_started.empty()) << (count ? count : "missing");
    }

    SetIni("backmusic", "count", "2");
    SetIni("backmusic", "path1", "bk1.wav");
    SetIni("backmusic", "path2", "bk2.wav");
    music->LoadBKAudio();
    music->PlayBKAudio(true);
    EXPECT_EQ(g_started, std::vector<std::string>{Sound("bk1.wav")});
    EXPECT_TRUE(bk->IsPlaying());

    // A second load appends: the list holds every track twice.
    music->LoadBKAudio();
    bk->SetLoop(false);
    for (int i = 0; i < 4; ++i) bk->Next();
    EXPECT_EQ(g_started, (std::vector<std::string>{Sound("bk1.wav"), Sound("bk2.wav"), Sound("bk1.wav"),
                                                   Sound("bk2.wav")}));

    // The background switch: off or false stops, whatever else holds.
    music->PlayBKAudio(true);
    ASSERT_TRUE(bk->IsPlaying());
    music->SetFBAudioFlag(false);
    music->PlayBKAudio(true);
    EXPECT_FALSE(bk->IsPlaying());
    music->SetFBAudioFlag(true);
    music->PlayBKAudio(true);
    music->PlayBKAudio(false);
    EXPECT_FALSE(bk->IsPlaying());
}

TEST_F(MusicTest, NamedSoundsAndTheEffectsSwitch) {
    IAudioPlay* fx = music->GetFAudio();
    music->SetFAudioFlag(false);
    music->PlayAudio("click.wav", true);
    EXPECT_TRUE(g_started.empty()) << "the switch is respected";
    music->PlayAudio("click.wav", false);
    EXPECT_EQ(g_started, std::vector<std::string>{Sound("click.wav")}) << "a button sound ignores the switch";

    music->SetFAudioFlag(true);
    SetIni("button", "select", "hover.wav");
    music->PlayAudio(true, "button", "select");
    EXPECT_EQ(g_started.back(), Sound("hover.wav"));

    g_started.clear();
    music->PlayAudio(true, "", "select");
    music->PlayAudio(true, nullptr, "select");
    EXPECT_TRUE(g_started.empty()) << "no section, no sound";
    EXPECT_TRUE(fx->IsPlaying()) << "and the effect playing goes on";

    // A missing key names the sound folder itself: the player stops and opens nothing.
    g_created.clear();
    music->PlayAudio(true, "button", "nosuchkey");
    EXPECT_FALSE(fx->IsPlaying());
    EXPECT_TRUE(g_created.empty());
}

TEST_F(MusicTest, VolumesFollowTheSwitches) {
    struct Case { bool on; int volume; int want; } cases[] = {{true, 80, 80}, {false, 80, 0}, {true, 35, 35}};
    for (auto& c : cases) {
        music->SetFBAudioFlag(c.on);
        music->SetFAudioFlag(c.on);
        music->SetFBKAudioVolume(c.volume);
        music->SetFAudioVolume(c.volume);
        EXPECT_EQ(music->GetBkAudio()->GetVolume(), c.want) << c.on << " " << c.volume;
        EXPECT_EQ(music->GetFAudio()->GetVolume(), c.want) << c.on << " " << c.volume;
    }
}

}  // namespace
