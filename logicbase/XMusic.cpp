/*
 * Plays sounds through two players of the audio library, one for looping background music and one
 * for effects, both held by a single shared object. Names, passed in or read from the ini list,
 * are joined to the sound folder before they reach a player. Each player has its own switch, read
 * when playing or setting a volume, so changing a switch alters nothing already sounding.
 */
#include "logicbase/XMusic.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "audio/IAudioPlay.h"
#include "logicbase/XClientCommon.h"

namespace {

// The folder of the host program's executable, worked out afresh at each call.
std::string ExecutableFolder() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // GetModuleFileNameA returns 0 on failure and the full buffer size when the path was cut, so
    // both cases give an empty string rather than a wrong folder.
    std::string s(path, n < MAX_PATH ? n : 0);
    std::string::size_type cut = s.rfind('\\');
    s.resize(cut == std::string::npos ? 0 : cut);
    return s;
}

std::string AudioIni(const std::string& folder) {
    return folder + "\\client\\Audio\\Audio.ini";
}

std::string SoundPath(const std::string& folder, const char* name) {
    return folder + "\\client\\Audio\\" + (name ? name : "");
}

std::string ReadIni(const std::string& ini, const char* section, const char* key) {
    if (!key) return std::string();   // a null key would read the section's key list
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, ini.c_str());
    return value;
}

}  // namespace

XMusic* XMusic::Inst() {
    static XMusic* instance = new XMusic();
    return instance;
}

XMusic::XMusic() {
    m_pBkAudio = CreateAudioPlay();
    m_pFAudio = CreateAudioPlay();
}

XMusic::~XMusic() {
    if (m_pBkAudio) DeleteAudioPlay(&m_pBkAudio);
    if (m_pFAudio) DeleteAudioPlay(&m_pFAudio);
}

IAudioPlay* XMusic::GetBkAudio() { return m_pBkAudio; }
IAudioPlay* XMusic::GetFAudio() { return m_pFAudio; }
bool XMusic::GetFAudioFlag() { return m_bFAudio; }
void XMusic::SetFAudioFlag(bool on) { m_bFAudio = on; }
bool XMusic::GetFBAudioFlag() { return m_bFBAudio; }
void XMusic::SetFBAudioFlag(bool on) { m_bFBAudio = on; }
int XMusic::GetCurVal() { return m_nCurVal; }
void XMusic::SetCurVal(int value) { m_nCurVal = value; }

void XMusic::LoadBKAudio() {
    if (!m_pBkAudio) return;
    m_pBkAudio->SetLoop(true);
    const std::string folder = ExecutableFolder();
    const std::string ini = AudioIni(folder);
    // atoi gives 0 for a missing or non-numeric count; the loop below then adds nothing, as with a
    // negative one.
    int count = std::atoi(ReadIni(ini, "backmusic", "count").c_str());
    if (count > kMaxBackgroundTracks) {
        XClientCommon::DebugPrintf("背景音乐数量[%d]超过上限[%d]，只加载前[%d]首", count, kMaxBackgroundTracks,
                                   kMaxBackgroundTracks);
        count = kMaxBackgroundTracks;
    }
    // Keys count from 1: a count of 3 reads path1, path2 and path3.
    for (int i = 1; i <= count; ++i) {
        const std::string key = "path" + std::to_string(i);
        const std::string value = ReadIni(ini, "backmusic", key.c_str());
        m_pBkAudio->AddFile(SoundPath(folder, value.c_str()).c_str());
    }
}

void XMusic::PlayBKAudio(bool play) {
    if (!m_pBkAudio) return;
    // A request to play while the switch is off stops the music instead of being ignored.
    if (m_bFBAudio && play)
        m_pBkAudio->Play();
    else
        m_pBkAudio->Stop();
}

void XMusic::PlayAudio(const char* name, bool respectSwitch) {
    if (!m_pFAudio) return;
    if (m_bFAudio || !respectSwitch) m_pFAudio->PlayFile(SoundPath(ExecutableFolder(), name).c_str());
}

void XMusic::PlayAudio(bool respectSwitch, const char* section, const char* key) {
    // A null section would make the profile call return the list of section names.
    if (!section || !*section) return;
    // An empty value is played too: it names the sound folder itself, which opens nothing.
    const std::string value = ReadIni(AudioIni(XClientCommon::GetAppPath()), section, key);
    PlayAudio(value.c_str(), respectSwitch);
}

void XMusic::SetFAudioVolume(int volume) {
    // A volume passed while the switch is off is not remembered; after turning it on, the caller
    // must set the volume again.
    if (m_pFAudio) m_pFAudio->SetVolume(m_bFAudio ? volume : 0);
}

void XMusic::SetFBKAudioVolume(int volume) {
    if (m_pBkAudio) m_pBkAudio->SetVolume(m_bFBAudio ? volume : 0);
}
