// The logic base's process-wide sound player: a background-music player and an effects player of
// the audio library, each behind an on/off switch, with sound names resolved against the sound
// folder "client\Audio" of the program folder and its list file "client\Audio\Audio.ini".
#pragma once
#include "logicbase/LogicBaseApi.h"

class IAudioPlay;

class ZQ_LOGICBASE_API XMusic {
public:
    static XMusic* Inst();   // made on first use, with both players; lives to process end
    ~XMusic();               // returns both players to the audio library
    XMusic& operator=(const XMusic&) = default;

    IAudioPlay* GetBkAudio();
    IAudioPlay* GetFAudio();

    bool GetFAudioFlag();               // effects may play
    void SetFAudioFlag(bool on);
    bool GetFBAudioFlag();              // background music may play
    void SetFBAudioFlag(bool on);
    int GetCurVal();                    // a value kept for modules
    void SetCurVal(int value);

    // Appends the tracks of section "backmusic" to the background playlist and turns looping on.
    void LoadBKAudio();
    // Plays the current background entry when `play` and the switch allow it, else stops.
    void PlayBKAudio(bool play);
    // Plays "client\Audio\<name>" on the effects player; `respectSwitch` false plays even when
    // the effects switch is off.
    void PlayAudio(const char* name, bool respectSwitch);
    // Plays the sound named by `key` of `section` in "Audio.ini".
    void PlayAudio(bool respectSwitch, const char* section, const char* key);
    void SetFAudioVolume(int volume);   // 0..100; 0 while the effects switch is off
    void SetFBKAudioVolume(int volume); // 0..100; 0 while the background switch is off

    // More tracks than this in "backmusic" are taken as a broken file and not loaded beyond it.
    static constexpr int kMaxBackgroundTracks = 1000;

private:
    XMusic();
    XMusic(const XMusic&) = default;

    IAudioPlay* m_pBkAudio = nullptr;
    IAudioPlay* m_pFAudio = nullptr;
    // Nothing in the system sets the switches, while playing and the volumes read them: both
    // start on, so sounds play until a module turns them off.
    bool m_bFAudio = true;
    bool m_bFBAudio = true;
    int m_nCurVal = 0;
};
