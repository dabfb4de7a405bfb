// The audio player interface of the audio library (zqBaseMusic.dll, and the same library as
// Audio.dll). The library carries its own run-time library: only pointers, integers and narrow
// character strings cross this interface. Players are made by CreateAudioPlay and returned
// through DeleteAudioPlay, never deleted by the caller.
#pragma once

#if defined(ZQ_AUDIO_EXPORTS)
#define ZQ_AUDIO_API __declspec(dllexport)
#else
#define ZQ_AUDIO_API __declspec(dllimport)
#endif

// Slot order is fixed: callers in other libraries call by position.
class IAudioPlay {
public:
    virtual ~IAudioPlay() {}
    virtual void PlayFile(const char* path) = 0;   // a single file, not a playlist entry
    virtual void Play() = 0;                       // the current playlist entry
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual int GetVolume() = 0;                   // 0 to 100
    virtual void SetVolume(int volume) = 0;
    virtual bool IsPlaying() = 0;
    virtual void Replay() = 0;
    virtual void SetPosition(int ms) = 0;
    virtual int GetPosition() = 0;                 // milliseconds
    virtual int GetLength() = 0;                   // milliseconds
    virtual void SetLoop(bool loop) = 0;
    virtual bool GetLoop() = 0;
    virtual void Next() = 0;
    virtual void Prev() = 0;
    virtual void AddFile(const char* path) = 0;
    virtual void RemoveFile(const char* path) = 0;
};

// The class name of the hidden timer window; each loaded copy of the library registers
// it with its own module instance.
#define ZQ_AUDIO_WINDOW_CLASS L"Audio"
// Posted to the hidden window when a player's track has ended.
#define WM_AUDIO_END 0x3E9

extern "C" {
// The first call of a loaded copy must come from a thread that runs a message loop: the
// copy's hidden window lives there and its timer drives the sound system.
ZQ_AUDIO_API IAudioPlay* CreateAudioPlay();
ZQ_AUDIO_API void DeleteAudioPlay(IAudioPlay** player);
}
