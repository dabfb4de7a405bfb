// The audio player library as its callers see it: playlists, next and previous, the track end
// handled through the hidden window, volume, lengths, and two copies of the library in one
// process. The sound system's manual clock and a direct WM_TIMER replace waiting.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/IAudioPlay.h"
#include "platform/fmod/fmodex.h"
#include "platform/fmod/tests/TestWav.h"

namespace {

struct Event {
    zqfmod_EventKind kind;
    FMOD_SYSTEM* system;
    std::string path;
    float volume;
    int stream;
};
std::vector<Event> g_events;

void Record(const zqfmod_Event* e, void*) {
    g_events.push_back({e->kind, e->system, e->path ? e->path : "", e->volume, e->stream});
}

std::vector<std::string> Started() {
    std::vector<std::string> out;
    for (auto& e : g_events)
        if (e.kind == ZQFMOD_EVENT_START) out.push_back(e.path);
    return out;
}

std::string Dir() {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string dir = std::string(tmp) + "zqaudio\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// The hidden window of the copy of the library loaded as `module`.
HWND HiddenWindowOf(HMODULE module) {
    struct Find { HMODULE module; HWND found; } find{module, nullptr};
    EnumWindows([](HWND hwnd, LPARAM lp) WINAPI -> BOOL {
        auto* f = reinterpret_cast<Find*>(lp);
        // Other test programs on the same desktop have hidden windows of their own, and a
        // library copy may sit at the same address there.
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        wchar_t cls[32] = {};
        GetClassNameW(hwnd, cls, 32);
        if (pid == GetCurrentProcessId() && lstrcmpW(cls, ZQ_AUDIO_WINDOW_CLASS) == 0 &&
            reinterpret_cast<HMODULE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)) == f->module) {
            f->found = hwnd;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Moves the clock on, lets the copy's timer drive its sound system, then delivers what it posted.
void Elapse(HMODULE module, unsigned ms) {
    zqfmod_AdvanceClock(ms);
    SendMessageW(HiddenWindowOf(module), WM_TIMER, 1000, 0);
    Pump();
}

class AudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zqfmod_UseManualClock(1);
        zqfmod_SetTrace(Record, nullptr);
        dir = Dir();
        zqtest::WriteSilentWav(dir + "a.wav", 100);
        zqtest::WriteSilentWav(dir + "b.wav", 200);
        zqtest::WriteSilentWav(dir + "c.wav", 300);
        for (const char* name : {"x.ogg", "x.mp3", "x.Wav", "x"}) zqtest::WriteSilentWav(dir + name, 100);
    }
    void SetUp() override {
        player = CreateAudioPlay();
        ASSERT_NE(player, nullptr);
        module = GetModuleHandleW(L"zqBaseMusic.dll");
        Pump();
        g_events.clear();
    }
    void TearDown() override {
        DeleteAudioPlay(&player);
        EXPECT_EQ(player, nullptr);
        Pump();
    }
    std::string P(const char* name) { return dir + name; }
    void AddAbc() {
        for (const char* n : {"a.wav", "b.wav", "c.wav"}) player->AddFile(P(n).c_str());
    }

    static std::string dir;
    IAudioPlay* player = nullptr;
    HMODULE module = nullptr;
};
std::string AudioTest::dir;

TEST_F(AudioTest, NextAndPrevFollowThePlaylistRules) {
    struct Case {
        int entries;
        int at;          // current entry when the step is taken (playing it)
        bool loop;
        bool next;       // Next, else Prev
        const char* starts;   // the entry started by the step, or null
        bool playingAfter;
    } cases[] = {
        {3, 2, false, true, nullptr, true},     // last entry, no loop: nothing
        {3, 2, true, true, "a.wav", true},      // last entry, loop: back to entry 0
        {3, 0, false, true, "b.wav", true},
        {3, 0, false, false, "c.wav", true},    // Prev always wraps
        {3, 2, false, false, "b.wav", true},
        {1, 0, false, false, nullptr, false},   // one entry: Prev only stops
        {1, 0, false, true, nullptr, true},     // one entry: Next replays only with loop
        {1, 0, true, true, "a.wav", true},
        {0, 0, false, true, nullptr, false},    // empty: Next stops
        {0, 0, false, false, nullptr, true},    // empty: Prev does nothing
    };
    const char* names[] = {"a.wav", "b.wav", "c.wav"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries at " << c.at << (c.loop ? " loop " : " ")
                                        << (c.next ? "Next" : "Prev"));
        IAudioPlay* p = CreateAudioPlay();
        for (int i = 0; i < c.entries; ++i) p->AddFile(P(names[i]).c_str());
        if (c.entries == 0) {
            p->PlayFile(P("a.wav").c_str());
        } else {
            p->SetLoop(true);
            p->Play();
            for (int i = 0; i < c.at; ++i) p->Next();
        }
        p->SetLoop(c.loop);
        ASSERT_TRUE(p->IsPlaying());
        g_events.clear();
        c.next ? p->Next() : p->Prev();
        auto started = Started();
        if (c.starts) {
            EXPECT_EQ(started, std::vector<std::string>{P(c.starts)});
        } else {
            EXPECT_TRUE(started.empty()) << started.front();
        }
        EXPECT_EQ(p->IsPlaying(), c.playingAfter);
        DeleteAudioPlay(&p);
    }
}

TEST_F(AudioTest, ExtensionsAreMatchedCaseSensitively) {
    struct Case { const char* name; bool opened; int stream; } cases[] = {
        {"x.OGG", false, 0}, {"x.ogg", true, 1}, {"x.mp3", true, 1},
        {"a.wav", true, 0}, {"x.Wav", false, 0}, {"x", false, 0},
    };
    for (const Case& c : cases) {
        g_events.clear();
        player->PlayFile(P(c.name).c_str());
        bool created = false;
        for (auto& e : g_events) {
            if (e.kind != ZQFMOD_EVENT_CREATE) continue;
            created = true;
            EXPECT_EQ(e.stream, c.stream) << c.name;
        }
        EXPECT_EQ(created, c.opened) << c.name;
        EXPECT_EQ(player->IsPlaying(), c.opened) << c.name << ": PlayFile stops first, starts only what opened";
    }
}

TEST_F(AudioTest, TrackEndMovesOnThroughTheHiddenWindow) {
    AddAbc();
    player->Play();                                   // a.wav, 100 ms
    Elapse(module, 99);
    EXPECT_EQ(Started().size(), 1u);
    Elapse(module, 1);
    EXPECT_EQ(Started().back(), P("b.wav")) << "no loop: the next entry";
    Elapse(module, 200);
    Elapse(module, 300);                              // c.wav was the last entry
    EXPECT_EQ(Started(), (std::vector<std::string>{P("a.wav"), P("b.wav"), P("c.wav")}));
    EXPECT_FALSE(player->IsPlaying()) << "the end of the last entry without loop stops";

    // Looping: the current entry again.
    player->SetLoop(true);
    player->Play();
    Elapse(module, 300);
    EXPECT_EQ(Started().back(), P("c.wav"));
    EXPECT_EQ(Started().size(), 5u);

    // A single file played outside the playlist hands back to it when it ends.
    player->SetLoop(false);
    player->Prev();                                   // b.wav is current
    player->PlayFile(P("x.ogg").c_str());
    Elapse(module, 100);
    EXPECT_EQ(Started().back(), P("c.wav")) << "Next from the current entry";

    // A stopped player is not moved on by the end its stop reports.
    size_t before = Started().size();
    player->Stop();
    Elapse(module, 0);
    EXPECT_EQ(Started().size(), before);
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(AudioTest, AnEndHandledAfterTheCallerMovedOnLeavesThePlayerAlone) {
    // The end of a track is posted from the timer and handled a message later; in between the
    // caller may start another sound or stop the player. The stale end must not undo that.
    struct Case {
        const char* what;
        bool startAnother;   // PlayFile(b.wav), else Stop
    } cases[] = {{"a new sound keeps playing", true}, {"a stopped player stays stopped", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteAudioPlay(&player);
        player = CreateAudioPlay();
        AddAbc();
        player->SetLoop(true);
        player->Play();                                       // a.wav, 100 ms
        zqfmod_AdvanceClock(100);
        SendMessageW(HiddenWindowOf(module), WM_TIMER, 1000, 0);   // posts the end of a.wav
        if (c.startAnother)
            player->PlayFile(P("b.wav").c_str());
        else
            player->Stop();
        g_events.clear();
        Pump();
        EXPECT_TRUE(Started().empty());
        for (auto& e : g_events) EXPECT_NE(e.kind, ZQFMOD_EVENT_STOP);
        EXPECT_EQ(player->IsPlaying(), c.startAnother);
    }
}

TEST_F(AudioTest, EndMessageReachesTheRightPlayerAfterAnotherIsDeleted) {
    IAudioPlay* first = CreateAudioPlay();
    IAudioPlay* third = CreateAudioPlay();   // made after `player`, so it follows it in the list
    first->PlayFile(P("c.wav").c_str());
    AddAbc();
    player->Play();                          // a.wav ends first
    third->AddFile(P("c.wav").c_str());
    third->Play();
    zqfmod_AdvanceClock(100);
    SendMessageW(HiddenWindowOf(module), WM_TIMER, 1000, 0);   // posts the end of a.wav
    DeleteAudioPlay(&first);                 // the players behind it move down the list
    g_events.clear();
    Pump();
    EXPECT_EQ(Started(), std::vector<std::string>{P("b.wav")});
    EXPECT_TRUE(third->IsPlaying());
    DeleteAudioPlay(&third);
    DeleteAudioPlay(&third);                 // a second return of the same pointer is ignored
}

TEST_F(AudioTest, VolumeIsAppliedAsAFractionAndLengthIsTheFiles) {
    EXPECT_EQ(player->GetVolume(), 50);
    EXPECT_EQ(player->GetLength(), 0) << "no sound yet";
    EXPECT_EQ(player->GetPosition(), 0) << "no channel yet";
    player->SetVolume(30);
    EXPECT_TRUE(g_events.empty()) << "nothing reaches the sound system before a start";
    player->AddFile(P("c.wav").c_str());
    player->Play();
    ASSERT_GE(g_events.size(), 3u);
    EXPECT_EQ(g_events.back().kind, ZQFMOD_EVENT_VOLUME);
    EXPECT_FLOAT_EQ(g_events.back().volume, 0.3f);
    player->SetVolume(80);
    EXPECT_FLOAT_EQ(g_events.back().volume, 0.8f) << "applied at once while playing";

    EXPECT_EQ(player->GetLength(), 300);
    Elapse(module, 120);
    EXPECT_EQ(player->GetPosition(), 120);
    player->Pause();
    Elapse(module, 500);
    EXPECT_EQ(player->GetPosition(), 120);
    player->Resume();
    player->SetPosition(250);
    Elapse(module, 10);
    EXPECT_EQ(player->GetPosition(), 260);
}

TEST_F(AudioTest, AddAndRemoveFileKeepTheCurrentIndex) {
    player->Play();
    EXPECT_TRUE(Started().empty()) << "an empty playlist plays nothing";
    player->AddFile(std::string(511, 'a').c_str());   // fits an entry exactly, though no file
    player->AddFile(std::string(512, 'b').c_str());   // does not fit: refused, not cut
    player->AddFile(nullptr);
    AddAbc();
    player->RemoveFile(std::string(511, 'a').c_str());
    player->Play();
    EXPECT_EQ(Started(), std::vector<std::string>{P("a.wav")}) << "entry 0 became current on the first add";

    player->RemoveFile(P("A.WAV").c_str());   // byte-wise: no match
    player->RemoveFile(P("a.wav").c_str());   // b.wav moves into the current place
    player->Play();
    EXPECT_EQ(Started().back(), P("b.wav"));
    player->Prev();
    EXPECT_EQ(Started().back(), P("c.wav")) << "two entries remain, and no cut path among them";
}

TEST_F(AudioTest, ShippedSoundsOpenWithTheirRealLengths) {
    // The sample sound folder of the program folder, as the sources hold it.
    const std::string folder = ZQ_SAMPLE_AUDIO_DIR;
    struct { const char* name; int ms; } shipped[] = {
        {"bk_1.wav", 4000}, {"bk_2.wav", 4000}, {"btn_down.wav", 80}, {"chat_msg.wav", 280},
    };
    for (auto& s : shipped) {
        player->PlayFile((folder + "\\" + s.name).c_str());
        EXPECT_TRUE(player->IsPlaying()) << s.name;
        EXPECT_EQ(player->GetLength(), s.ms) << s.name;
    }
}

TEST_F(AudioTest, TwoCopiesInOneProcessAreKeptApart) {
    HMODULE other = LoadLibraryW(L"Audio.dll");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, module);
    auto create = reinterpret_cast<IAudioPlay* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(other, "CreateAudioPlay")));
    auto destroy = reinterpret_cast<void (*)(IAudioPlay**)>(
        reinterpret_cast<void*>(GetProcAddress(other, "DeleteAudioPlay")));
    ASSERT_TRUE(create && destroy);
    IAudioPlay* chat = create();
    HWND mine = HiddenWindowOf(module), theirs = HiddenWindowOf(other);
    ASSERT_TRUE(mine && theirs);
    EXPECT_NE(mine, theirs);
    EXPECT_FALSE(IsWindowVisible(theirs));

    AddAbc();
    player->Play();
    chat->AddFile(P("a.wav").c_str());
    chat->AddFile(P("b.wav").c_str());
    chat->Play();
    std::vector<FMOD_SYSTEM*> systems;
    for (auto& e : g_events)
        if (e.kind == ZQFMOD_EVENT_START) systems.push_back(e.system);
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_NE(systems[0], systems[1]) << "each copy has its own sound system";

    // Only the copy whose timer ran moves its player on.
    zqfmod_AdvanceClock(100);
    g_events.clear();
    SendMessageW(theirs, WM_TIMER, 1000, 0);
    Pump();
    EXPECT_EQ(Started(), std::vector<std::string>{P("b.wav")});
    ASSERT_EQ(g_events.front().system, systems[1]);

    // A player returned to the wrong copy is left alone.
    DeleteAudioPlay(&chat);
    EXPECT_NE(chat, nullptr);
    destroy(&chat);
    EXPECT_EQ(chat, nullptr);
    g_events.clear();
    SendMessageW(mine, WM_TIMER, 1000, 0);
    Pump();
    EXPECT_EQ(Started(), std::vector<std::string>{P("b.wav")});
    // The copy stays loaded: its hidden window and timer live as long as the process.
}

}  // namespace
