/*
 * Plays one sound at a time through FMOD, either a playlist entry or a lone path. Both routes pass
 * through Open, which fills m_sound, and then Start, which fills m_channel. m_playing records what
 * the caller asked for, not what the channel reports, and the end-of-track code relies on it. When
 * a track ends by itself, the hidden window's handler calls Stop and then Play or Next on the
 * player.
 */
#include "audio/AudioPlay.h"

#include <cstring>

CAudioPlay::CAudioPlay(FMOD_SYSTEM* system, unsigned id) : m_system(system), m_id(id) {}

CAudioPlay::~CAudioPlay() {
    Release();
}

void CAudioPlay::Start() {
    FMOD_CHANNEL* channel = nullptr;
    FMOD_System_PlaySound(m_system, FMOD_CHANNEL_FREE, m_sound, 0, &channel);
    m_channel = channel;
    if (!m_channel) return;
    // Volume belongs to the channel, and each start gets a new one, so the stored value is applied
    // again here: the default 50 becomes 0.5.
    FMOD_Channel_SetVolume(m_channel, m_volume / 100.0f);
    FMOD_Channel_SetCallback(m_channel, OnChannelEnd);
    m_playing = true;
}

void CAudioPlay::PlayFile(const char* path) {
    Stop();
    Open(path);
    if (m_sound) Start();
}

void CAudioPlay::Play() {
    OpenCurrent();
    if (m_sound) Start();
}

void CAudioPlay::Replay() {
    Play();
}

void CAudioPlay::Stop() {
    // Cleared before the channel is stopped: OnChannelEnd then finds the player not playing and
    // posts no WM_AUDIO_END, so a requested stop does not advance the playlist.
    m_playing = false;
    if (m_channel) FMOD_Channel_Stop(m_channel);
}

void CAudioPlay::Pause() {
    if (m_channel) FMOD_Channel_SetPaused(m_channel, 1);
}

void CAudioPlay::Resume() {
    if (m_channel) FMOD_Channel_SetPaused(m_channel, 0);
}

int CAudioPlay::GetVolume() {
    return m_volume;
}

void CAudioPlay::SetVolume(int volume) {
    m_volume = volume;
    if (m_channel) FMOD_Channel_SetVolume(m_channel, m_volume / 100.0f);
}

bool CAudioPlay::IsPlaying() {
    return m_playing;
}

void CAudioPlay::SetPosition(int ms) {
    if (m_channel) FMOD_Channel_SetPosition(m_channel, static_cast<unsigned>(ms), FMOD_TIMEUNIT_MS);
}

int CAudioPlay::GetPosition() {
    unsigned pos = 0;
    if (m_channel && FMOD_Channel_GetPosition(m_channel, &pos, FMOD_TIMEUNIT_MS) != FMOD_OK) pos = 0;
    return static_cast<int>(pos);
}

int CAudioPlay::GetLength() {
    unsigned len = 0;
    if (m_sound && FMOD_Sound_GetLength(m_sound, &len, FMOD_TIMEUNIT_MS) != FMOD_OK) len = 0;
    return static_cast<int>(len);
}

void CAudioPlay::SetLoop(bool loop) {
    m_loop = loop;
}

bool CAudioPlay::GetLoop() {
    return m_loop;
}

void CAudioPlay::Next() {
    const int n = static_cast<int>(m_playlist.size());
    if (n == 0) {
        Stop();
        return;
    }
    if (m_current == -1) return;
    // With three entries, index 2 without loop changes nothing, while with loop (2 + 1) % 3 goes
    // back to 0.
    if (m_current != n - 1 || m_loop) {
        Stop();
        m_current = (m_current + 1) % n;
        Play();
    }
}

void CAudioPlay::Prev() {
    const int n = static_cast<int>(m_playlist.size());
    if (n == 1) {
        Stop();
        return;
    }
    if (n == 0 || m_current == -1) return;
    Stop();
    // Adding n keeps the dividend from going negative: from entry 0 of 3, (3 + 0 - 1) % 3 gives 2.
    m_current = (n + m_current - 1) % n;
    Play();
}

void CAudioPlay::AddFile(const char* path) {
    // A path that does not fit an entry is refused whole: a cut path would name another file.
    if (!path) return;
    std::size_t len = std::strlen(path);
    if (len >= kEntrySize) return;
    // The zero fill supplies the terminator, since only len bytes are copied: a 511-byte path
    // leaves index 511 as NUL.
    std::array<char, kEntrySize> entry{};
    std::memcpy(entry.data(), path, len);
    m_playlist.push_back(entry);
    if (m_current == -1) m_current = 0;
}

// Removes each entry that matches byte for byte but leaves m_current as it is: with a, b, c at
// index 0, removing a makes b current. The index may end up past the end, which OpenCurrent
// checks.
void CAudioPlay::RemoveFile(const char* path) {
    if (!path) return;
    for (auto it = m_playlist.begin(); it != m_playlist.end();) {
        if (std::strcmp(it->data(), path) == 0)
            it = m_playlist.erase(it);
        else
            ++it;
    }
}

bool CAudioPlay::OpenCurrent() {
    if (m_current >= 0 && m_current < static_cast<int>(m_playlist.size()))
        return Open(m_playlist[m_current].data());
    return false;
}

bool CAudioPlay::Open(const char* path) {
    // Released before the path is examined, so a null path or an unmatched extension leaves
    // m_sound null, which PlayFile and Play test before starting.
    Release();
    if (!path) return false;
    const char* dot = std::strrchr(path, '.');
    const char* ext = dot ? dot + 1 : "";
    FMOD_SOUND* sound = nullptr;
    const FMOD_MODE mode = FMOD_HARDWARE | FMOD_2D;
    // The extension test is case-sensitive: "OGG" or "Wav" are not opened.
    if (std::strcmp(ext, "ogg") == 0 || std::strcmp(ext, "mp3") == 0)
        FMOD_System_CreateStream(m_system, path, mode, nullptr, &sound);
    else if (std::strcmp(ext, "wav") == 0)
        FMOD_System_CreateSound(m_system, path, mode, nullptr, &sound);
    m_sound = sound;
    return m_sound != nullptr;
}

void CAudioPlay::Release() {
    if (m_sound) FMOD_Sound_Release(m_sound);
    m_sound = nullptr;
}
