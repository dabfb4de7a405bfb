// The sound-system stand-in as the audio player library relies on it: handles, the clock,
// the end callback and WAV lengths. The manual clock keeps every test free of sleeps.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fmod/fmodex.h"
#include "platform/fmod/tests/TestWav.h"

namespace {

// Exercises the sound system through its C interface, with time that moves only when a test
// advances it. The fixture gives each test an initialised system and a fresh 250 ms WAV file;
// tests load it, start a channel and advance the clock. Ends are gathered in one shared list by
// the callback, and only an update of the channel's own system delivers them, so each check of
// that list depends on which updates ran before it.
std::string TempPath(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// The callback type carries no user pointer, so the ended channels are collected at file scope.
// The order of entries is the order of delivery, and the handles serve only for comparison, since
// an ended channel is refused elsewhere.
std::vector<FMOD_CHANNEL*> g_ended;
FMOD_RESULT OnEnd(FMOD_CHANNEL* c, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*) {
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END) g_ended.push_back(c);
    return FMOD_OK;
}

class FmodTest : public ::testing::Test {
protected:
    // The manual clock is switched on before the system exists, so no channel here ever runs on
    // real time. The list is cleared because it outlives the fixture object and would carry ends
    // over from the previous test.
    void SetUp() override {
        zqfmod_UseManualClock(1);
        g_ended.clear();
        ASSERT_EQ(FMOD_System_Create(&sys), FMOD_OK);
        ASSERT_EQ(FMOD_System_Init(sys, 32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        wav = TempPath("zqfmod_250.wav");
        ASSERT_TRUE(zqtest::WriteSilentWav(wav, 250));
    }
    void TearDown() override { FMOD_System_Release(sys); }

    // A value-returning helper cannot use the ASSERT macros, so a failed load is recorded and null
    // goes back to the test, which carries on.
    FMOD_SOUND* Load(const std::string& path) {
        FMOD_SOUND* s = nullptr;
        EXPECT_EQ(FMOD_System_CreateSound(sys, path.c_str(), FMOD_HARDWARE | FMOD_2D, nullptr, &s), FMOD_OK);
        return s;
    }
    // The channel starts unpaused, so its time counts at once. Setting the callback afterwards
    // loses nothing, because ends are delivered only during an update.
    FMOD_CHANNEL* Start(FMOD_SOUND* s) {
        FMOD_CHANNEL* c = nullptr;
        EXPECT_EQ(FMOD_System_PlaySound(sys, FMOD_CHANNEL_FREE, s, 0, &c), FMOD_OK);
        EXPECT_EQ(FMOD_Channel_SetCallback(c, OnEnd), FMOD_OK);
        return c;
    }

    FMOD_SYSTEM* sys = nullptr;
    std::string wav;
};

TEST_F(FmodTest, LengthsComeFromTheFileAndBrokenFilesAreRefused) {
    FMOD_SOUND* s = Load(wav);
    unsigned len = 0;
    EXPECT_EQ(FMOD_Sound_GetLength(s, &len, FMOD_TIMEUNIT_MS), FMOD_OK);
    EXPECT_EQ(len, 250u);

    // A compressed file is not decoded; its length is estimated from its size (16 bytes a ms).
    std::string mp3 = TempPath("zqfmod_any.mp3");
    ASSERT_TRUE(zqtest::WriteBytes(mp3, std::vector<std::uint8_t>(16000, 0x55)));
    FMOD_SOUND* stream = nullptr;
    ASSERT_EQ(FMOD_System_CreateStream(sys, mp3.c_str(), FMOD_HARDWARE | FMOD_2D, nullptr, &stream), FMOD_OK);
    EXPECT_EQ(FMOD_Sound_GetLength(stream, &len, FMOD_TIMEUNIT_MS), FMOD_OK);
    EXPECT_EQ(len, 1000u);

    std::string broken = TempPath("zqfmod_nodata.wav");
    // The header still announces 36 + 1600 bytes, but the file stops after the format chunk, so
    // there is no data chunk to take a length from.
    ASSERT_TRUE(zqtest::WriteBytes(broken, zqtest::SilentWav(100, false)));
    struct { const char* path; FMOD_RESULT want; } cases[] = {
        {broken.c_str(), FMOD_ERR_FORMAT},
        {"Z:\\no\\such\\file.wav", FMOD_ERR_FILE_NOTFOUND},
        {"", FMOD_ERR_INVALID_PARAM},
        {nullptr, FMOD_ERR_INVALID_PARAM},
    };
    for (auto& c : cases) {
        // A non-null starting value proves that a failed create itself writes null to the
        // out-pointer.
        FMOD_SOUND* none = reinterpret_cast<FMOD_SOUND*>(1);
        EXPECT_EQ(FMOD_System_CreateSound(sys, c.path, FMOD_DEFAULT, nullptr, &none), c.want) << c.path;
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(FmodTest, EndCallbackComesOnlyFromUpdateAfterTheEndOrAStop) {
    FMOD_SOUND* s = Load(wav);
    FMOD_CHANNEL* first = Start(s);
    zqfmod_AdvanceClock(249);
    FMOD_System_Update(sys);
    EXPECT_TRUE(g_ended.empty());
    unsigned pos = 0;
    EXPECT_EQ(FMOD_Channel_GetPosition(first, &pos, FMOD_TIMEUNIT_MS), FMOD_OK);
    EXPECT_EQ(pos, 249u);

    // 249 + 1 reaches the full 250 ms, yet the end stays pending until the next update.
    zqfmod_AdvanceClock(1);
    EXPECT_TRUE(g_ended.empty()) << "no callback outside an update";
    FMOD_System_Update(sys);
    ASSERT_EQ(g_ended, std::vector<FMOD_CHANNEL*>{first});
    EXPECT_EQ(FMOD_Channel_GetPosition(first, &pos, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_HANDLE);

    // Every start has a handle of its own; a stop reports the end at the next update.
    FMOD_CHANNEL* second = Start(s);
    EXPECT_NE(second, first);
    EXPECT_EQ(FMOD_Channel_Stop(second), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_Stop(second), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(g_ended.size(), 1u);
    FMOD_System_Update(sys);
    EXPECT_EQ(g_ended, (std::vector<FMOD_CHANNEL*>{first, second}));
    FMOD_System_Update(sys);
    EXPECT_EQ(g_ended.size(), 2u) << "each end is reported once";
}

TEST_F(FmodTest, PauseHoldsThePositionAndSetPositionMovesIt) {
    FMOD_CHANNEL* c = Start(Load(wav));
    zqfmod_AdvanceClock(100);
    EXPECT_EQ(FMOD_Channel_SetPaused(c, 1), FMOD_OK);
    // The 1000 ms would carry a running channel far past 250; the position must still read 100
    // afterwards.
    zqfmod_AdvanceClock(1000);
    FMOD_System_Update(sys);
    EXPECT_TRUE(g_ended.empty()) << "a paused channel does not end";
    unsigned pos = 0;
    FMOD_Channel_GetPosition(c, &pos, FMOD_TIMEUNIT_MS);
    EXPECT_EQ(pos, 100u);
    FMOD_Channel_SetPaused(c, 0);
    EXPECT_EQ(FMOD_Channel_SetPosition(c, 240, FMOD_TIMEUNIT_MS), FMOD_OK);
    // One past the length is refused and must leave the channel at 240, so the next 10 ms bring it
    // exactly to 250 and end it.
    EXPECT_EQ(FMOD_Channel_SetPosition(c, 251, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_PARAM);
    zqfmod_AdvanceClock(10);
    FMOD_System_Update(sys);
    EXPECT_EQ(g_ended.size(), 1u);
}

TEST_F(FmodTest, NullAndForeignHandlesAreRefused) {
    FMOD_SYSTEM* other = nullptr;
    ASSERT_EQ(FMOD_System_Create(&other), FMOD_OK);
    FMOD_SOUND* s = Load(wav);
    FMOD_CHANNEL* c = nullptr;
    // The sound also belongs to a different system, but the missing initialisation is reported
    // first.
    EXPECT_EQ(FMOD_System_PlaySound(other, FMOD_CHANNEL_FREE, s, 0, &c), FMOD_ERR_UNINITIALIZED);
    ASSERT_EQ(FMOD_System_Init(other, 4, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    EXPECT_EQ(FMOD_System_PlaySound(other, FMOD_CHANNEL_FREE, s, 0, &c), FMOD_ERR_INVALID_HANDLE)
        << "a sound plays only on its own system";
    EXPECT_EQ(c, nullptr);

    float v = 0;
    unsigned len = 0;
    EXPECT_EQ(FMOD_Channel_SetVolume(nullptr, 0.5f), FMOD_ERR_INVALID_HANDLE);
    // A live sound handle passed as a channel must be refused by its kind, not just for being null
    // or released.
    EXPECT_EQ(FMOD_Channel_GetVolume(reinterpret_cast<FMOD_CHANNEL*>(s), &v), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Sound_GetLength(nullptr, &len, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_Update(nullptr), FMOD_ERR_INVALID_HANDLE);

    // A released sound takes its channels with it; they report their end like a stop.
    FMOD_CHANNEL* playing = Start(s);
    EXPECT_EQ(FMOD_Sound_Release(s), FMOD_OK);
    EXPECT_EQ(FMOD_Sound_Release(s), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Channel_GetVolume(playing, &v), FMOD_ERR_INVALID_HANDLE);
    FMOD_System_Update(other);
    EXPECT_TRUE(g_ended.empty()) << "another system's update reports nothing of this one";
    FMOD_System_Update(sys);
    EXPECT_EQ(g_ended, std::vector<FMOD_CHANNEL*>{playing});
    // The fixture releases only its own system, so this one is released here.
    FMOD_System_Release(other);
}

}  // namespace
