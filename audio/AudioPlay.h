// One player: a playlist of fixed 512-byte entries, the current entry, a loop flag and a volume,
// playing through the sound system of the loaded copy of the library.
#pragma once
#include <array>
#include <vector>

#include "audio/IAudioPlay.h"
#include "platform/fmod/fmodex.h"

class CAudioPlay : public IAudioPlay {
public:
    // system: the copy's sound system; id: the player's number in its copy, never reused, which
    // names the player in the end message even after other players were deleted.
    CAudioPlay(FMOD_SYSTEM* system, unsigned id);
    ~CAudioPlay() override;

    void PlayFile(const char* path) override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    int GetVolume() override;
    void SetVolume(int volume) override;
    bool IsPlaying() override;
    void Replay() override;
    void SetPosition(int ms) override;
    int GetPosition() override;
    int GetLength() override;
    void SetLoop(bool loop) override;
    bool GetLoop() override;
    void Next() override;
    void Prev() override;
    void AddFile(const char* path) override;
    void RemoveFile(const char* path) override;

    virtual bool OpenCurrent();
    virtual bool Open(const char* path);
    virtual void Release();

    unsigned Id() const { return m_id; }
    FMOD_CHANNEL* Channel() const { return m_channel; }

    static constexpr std::size_t kEntrySize = 512;   // a path of at most 511 bytes and its NUL

private:
    void Start();

    std::vector<std::array<char, kEntrySize>> m_playlist;
    int m_current = -1;
    bool m_playing = false;
    int m_volume = 50;
    bool m_loop = false;
    FMOD_SOUND* m_sound = nullptr;
    FMOD_CHANNEL* m_channel = nullptr;

    FMOD_SYSTEM* m_system;
    unsigned m_id;
};

// Called by the sound system when a channel stops; defined by the library's window code.
FMOD_RESULT OnChannelEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);
