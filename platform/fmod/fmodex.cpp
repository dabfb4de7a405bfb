// The sound-system stand-in: systems, sounds and channels behind opaque handles, a clock per
// channel, and wave-out playback of PCM WAV data where a device exists.
#define ZQ_FMOD_EXPORTS
#include "platform/fmod/fmodex.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Handle = std::uintptr_t;

// PCM data of a decoded WAV file, shared with the channels that play it.
struct Pcm {
    WAVEFORMATEX format{};
    // Holds whole sample blocks only; ParseWav cuts off an incomplete last one.
    std::vector<std::uint8_t> data;
};

struct Sound {
    Handle system = 0;
    // The name as the caller gave it. Trace events point to this string.
    std::string path;
    unsigned lengthMs = 0;
    std::shared_ptr<const Pcm> pcm;   // null for formats only the clock plays
};

// Wave-out output of one channel; absent when there is no device or the clock is manual.
struct WaveOut {
    HWAVEOUT device = nullptr;
    // The wave-out functions refer to this header by address from prepare to unprepare, so it must
    // not move. That is why the channel owns the WaveOut through a pointer.
    WAVEHDR header{};
    // Keeps the samples alive while the device reads them, whatever happens to the sound's own
    // reference.
    std::shared_ptr<const Pcm> pcm;
};

// The position is not stored but worked out on demand by PositionOf from baseMs and startedAt.
// Whatever changes the clock, the pause state or the position must set both anew.
struct Channel {
    Handle system = 0;
    Handle sound = 0;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    float volume = 1.0f;
    bool paused = false;
    unsigned baseMs = 0;        // position when the clock last (re)started for this channel
    std::uint64_t startedAt = 0;   // clock reading at that moment
    std::unique_ptr<WaveOut> out;
};

// A copy of what the callback needs, because the channel itself is erased before the callback
// runs.
struct PendingEnd {
    Handle channel;
    FMOD_CHANNEL_CALLBACK callback;
};

struct System {
    bool initialised = false;
    int maxChannels = 0;
    std::vector<PendingEnd> ended;   // end callbacks delivered by the next update
};

// All state sits behind one lock. It is recursive because trace functions are called with it held
// and may call back into these functions on the same thread.
struct Registry {
    std::recursive_mutex lock;
    Handle next = 0x10000;
    std::map<Handle, System> systems;
    std::map<Handle, Sound> sounds;
    std::map<Handle, Channel> channels;
    bool manualClock = false;
    // Read only while manualClock is set; it then stands in for the performance counter.
    std::uint64_t manualMs = 0;
    zqfmod_TraceFn trace = nullptr;
    void* traceContext = nullptr;

    // Handles are never reused, so a stale one can only miss.
    Handle NewHandle() {
        // One counter serves systems, sounds and channels, so a handle of one kind does not turn
        // up as another. The first is 0x10010, the next 0x10020, and a null handle finds nothing.
        next += 0x10;
        return next;
    }
};

Registry& R() {
    static Registry* registry = new Registry;   // lives to process end; callbacks may come late
    return *registry;
}

std::uint64_t NowMs(Registry& r) {
    if (r.manualClock) return r.manualMs;
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Dividing the frequency first gives ticks per millisecond, 10000 for a 10 MHz counter, and
    // avoids multiplying the large counter value by 1000.
    return static_cast<std::uint64_t>(now.QuadPart / (freq.QuadPart / 1000));
}

template <class T>
Handle H(T* p) { return reinterpret_cast<Handle>(p); }

// The caller must hold the lock. Volume and position are separate arguments because some events
// send other values than the channel's: a start sends position 0, a pause puts its flag into the
// volume.
void Trace(Registry& r, zqfmod_EventKind kind, Handle channel, const Channel& c, float volume,
           unsigned position) {
    if (!r.trace) return;
    auto s = r.sounds.find(c.sound);
    zqfmod_Event e{};
    e.kind = kind;
    e.system = reinterpret_cast<FMOD_SYSTEM*>(c.system);
    e.channel = reinterpret_cast<FMOD_CHANNEL*>(channel);
    e.sound = reinterpret_cast<FMOD_SOUND*>(c.sound);
    // The pointer leads into the registry's own string, so the receiver should copy the path if it
    // needs it after the sound is gone.
    e.path = s != r.sounds.end() ? s->second.path.c_str() : "";
    e.volume = volume;
    e.position = position;
    r.trace(&e, r.traceContext);
}

unsigned LengthOf(Registry& r, const Channel& c) {
    auto s = r.sounds.find(c.sound);
    // A missing sound counts as length 0, which also holds the position at 0.
    return s == r.sounds.end() ? 0 : s->second.lengthMs;
}

// With baseMs 1000, startedAt 5000 and a clock at 5300 the position is 1300; a sound of 1200 ms
// caps it at 1200. The comparison is made in 64 bits, before the value is narrowed.
unsigned PositionOf(Registry& r, const Channel& c) {
    std::uint64_t pos = c.baseMs;
    if (!c.paused) pos += NowMs(r) - c.startedAt;
    unsigned length = LengthOf(r, c);
    return pos > length ? length : static_cast<unsigned>(pos);
}

// ---------------------------------------------------------------- wave-out output

void CloseOut(Channel& c) {
    if (!c.out) return;
    // The order matters: the reset makes the device give the buffer back, and a header still
    // queued cannot be unprepared. The memory is released last, when the device no longer uses it.
    waveOutReset(c.out->device);
    waveOutUnprepareHeader(c.out->device, &c.out->header, sizeof(WAVEHDR));
    waveOutClose(c.out->device);
    c.out.reset();
}

// Expects 0 to 1, which SetVolume ensures. Wave-out takes 16 bits per side: 0.5 becomes 0x8000,
// and the same value in both halves gives 0x80008000.
DWORD DeviceVolume(float volume) {
    DWORD v = static_cast<DWORD>(volume * 0xFFFF + 0.5f);
    return v | (v << 16);
}

// Starts the device at the channel's position; without a device the clock plays alone.
void OpenOut(Registry& r, Channel& c) {
    CloseOut(c);
    // Under the manual clock no device is opened, so tests run without sound and without real
    // time.
    if (r.manualClock) return;
    auto s = r.sounds.find(c.sound);
    if (s == r.sounds.end() || !s->second.pcm) return;
    const Pcm& pcm = *s->second.pcm;
    // At 176400 bytes per second, 3 ms gives 529 bytes. The product is made in 64 bits because at
    // that rate it would pass 32 bits after about 24 seconds.
    std::uint64_t offset = static_cast<std::uint64_t>(c.baseMs) * pcm.format.nAvgBytesPerSec / 1000;
    // Moves back to the start of a block, from 529 to 528 with 4-byte blocks. Starting in the
    // middle would mix up the bytes and sides of the samples.
    offset -= offset % pcm.format.nBlockAlign;
    if (offset >= pcm.data.size() || waveOutGetNumDevs() == 0) return;
    // Built apart from the channel, which had its old output closed above. On any failure below
    // the channel simply stays without one.
    auto out = std::make_unique<WaveOut>();
    out->pcm = s->second.pcm;
    if (waveOutOpen(&out->device, WAVE_MAPPER, &pcm.format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return;
    // The header's field is not const, but an output device only reads the buffer, so the shared
    // samples stay unchanged.
    out->header.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(pcm.data.data() + offset));
    out->header.dwBufferLength = static_cast<DWORD>(pcm.data.size() - offset);
    if (waveOutPrepareHeader(out->device, &out->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        // WaveOut has no destructor that closes the device, so it is done by hand here.
        waveOutClose(out->device);
        return;
    }
    // Pausing before the write keeps a channel that starts paused from being heard for a moment;
    // the volume is set first for the same reason.
    if (c.paused) waveOutPause(out->device);
    waveOutSetVolume(out->device, DeviceVolume(c.volume));
    waveOutWrite(out->device, &out->header, sizeof(WAVEHDR));
    // Only the pointer moves, so the address of the prepared header stays the same.
    c.out = std::move(out);
}

// ---------------------------------------------------------------- files

bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path, "rb");   // narrow names are in the ANSI code page, as the callers'
    if (!f) return false;
    // An empty file is a success with no bytes; CreateSound makes a sound of length 0 from it.
    std::uint8_t buf[16384];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

// The top byte is made unsigned before the shift, since as an int a value from 0x80 up would run
// into the sign bit. Reading byte by byte works at any alignment.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// RIFF/WAVE with integer PCM: the format and the samples. False for a broken or other file.
FMOD_RESULT ParseWav(const std::vector<std::uint8_t>& b, Pcm& pcm) {
    const std::size_t n = b.size();
    bool haveFormat = false, haveData = false;
    // Skips "RIFF", the file size and "WAVE". The caller has checked both tags and that 12 bytes
    // exist.
    std::size_t at = 12;
    // Goes on while a chunk header of 8 bytes fits and one of the two parts is missing. They may
    // come in either order, and other chunks are stepped over.
    while (at + 8 <= n && !(haveFormat && haveData)) {
        const std::uint8_t* chunk = b.data() + at;
        std::uint32_t size = Le32(chunk + 4);
        std::size_t body = at + 8;
        std::size_t avail = n - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The last field read below ends at byte 16, so a shorter chunk, or one running past
            // the file, is refused before its fields are touched.
            if (size < 16 || size > avail) return FMOD_ERR_FORMAT;
            const std::uint8_t* f = b.data() + body;
            if (Le16(f) != WAVE_FORMAT_PCM) return FMOD_ERR_FORMAT;
            pcm.format.wFormatTag = WAVE_FORMAT_PCM;
            pcm.format.nChannels = Le16(f + 2);
            pcm.format.nSamplesPerSec = Le32(f + 4);
            pcm.format.wBitsPerSample = Le16(f + 14);
            // These limits also protect the arithmetic: a block is 1 to 32 bytes, so later
            // divisions never meet zero, and the byte rate is at most 12288000.
            if (pcm.format.nChannels == 0 || pcm.format.nChannels > 8 || pcm.format.nSamplesPerSec == 0 ||
                pcm.format.nSamplesPerSec > 384000 ||
                (pcm.format.wBitsPerSample != 8 && pcm.format.wBitsPerSample != 16 &&
                 pcm.format.wBitsPerSample != 24 && pcm.format.wBitsPerSample != 32))
                return FMOD_ERR_FORMAT;
            // Block size and byte rate are worked out anew instead of taken from the file, so they
            // agree with the other fields. 16-bit stereo at 44100 Hz gives 4 and 176400.
            pcm.format.nBlockAlign = static_cast<WORD>(pcm.format.nChannels * pcm.format.wBitsPerSample / 8);
            pcm.format.nAvgBytesPerSec = pcm.format.nSamplesPerSec * pcm.format.nBlockAlign;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk cut short by a broken writer plays what is there.
            std::size_t take = size < avail ? size : avail;
            pcm.data.assign(b.begin() + body, b.begin() + body + take);
            haveData = true;
        }
        // A chunk that claims more than the file holds is the last one. Leaving here also means
        // the sum below cannot go past the end by more than the padding byte.
        if (size > avail) break;
        // Chunks start at even offsets: a chunk with 5 bytes of data at offset 20 is followed by
        // the next at 26.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData) return FMOD_ERR_FORMAT;
    // Done after the loop because the data may come before the format. With blocks of 4 bytes, 10
    // bytes become 8.
    pcm.data.resize(pcm.data.size() - pcm.data.size() % pcm.format.nBlockAlign);
    return FMOD_OK;
}

// Compressed formats are not decoded here; their length is estimated at 128 kbit/s.
constexpr unsigned kAssumedBytesPerMs = 128000 / 8 / 1000;

FMOD_RESULT CreateSound(FMOD_SYSTEM* system, const char* name, FMOD_CREATESOUNDEXINFO* exinfo,
                        FMOD_SOUND** sound, bool stream) {
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!name || !*name || exinfo) return FMOD_ERR_INVALID_PARAM;
    Registry& r = R();
    {
        // The lock is held only for this check, so reading and parsing a large file does not hold
        // up other threads. The system is therefore looked up again before the sound is stored.
        std::lock_guard<std::recursive_mutex> g(r.lock);
        auto s = r.systems.find(H(system));
        if (s == r.systems.end()) return FMOD_ERR_INVALID_HANDLE;
        if (!s->second.initialised) return FMOD_ERR_UNINITIALIZED;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(name, bytes)) return FMOD_ERR_FILE_NOTFOUND;
    Sound made;
    made.system = H(system);
    made.path = name;
    // The size test comes first, so the tags are compared only when they are there.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        auto pcm = std::make_shared<Pcm>();
        FMOD_RESULT res = ParseWav(bytes, *pcm);
        if (res != FMOD_OK) return res;
        // 352800 bytes at 176400 per second give 2000 ms. The 64-bit product keeps long files from
        // overflowing.
        made.lengthMs = static_cast<unsigned>(static_cast<std::uint64_t>(pcm->data.size()) * 1000 /
                                              pcm->format.nAvgBytesPerSec);
        made.pcm = std::move(pcm);
    } else {
        // At 16 bytes per millisecond a file of 4800000 bytes counts as 300000 ms, five minutes.
        made.lengthMs = static_cast<unsigned>(bytes.size() / kAssumedBytesPerMs);
    }
    std::lock_guard<std::recursive_mutex> g(r.lock);
    if (!r.systems.count(H(system))) return FMOD_ERR_INVALID_HANDLE;   // released meanwhile
    Handle h = r.NewHandle();
    // `made` has been moved from, so the trace below reads the stored sound.
    auto& kept = r.sounds.emplace(h, std::move(made)).first->second;
    *sound = reinterpret_cast<FMOD_SOUND*>(h);
    // Filled in here because Trace needs a channel and there is none yet. The position field
    // carries the sound's length.
    if (r.trace) {
        zqfmod_Event e{};
        e.kind = ZQFMOD_EVENT_CREATE;
        e.system = system;
        e.sound = *sound;
        e.path = kept.path.c_str();
        e.position = kept.lengthMs;
        e.stream = stream;
        r.trace(&e, r.traceContext);
    }
    return FMOD_OK;
}

// Ends a channel: its handle goes stale at once and the end callback waits for the next
// update of its system, as the sound system reports ends only from there.
void EndChannel(Registry& r, std::map<Handle, Channel>::iterator it, zqfmod_EventKind kind) {
    // The trace comes first, while the channel and its position can still be read. The erase makes
    // `it` invalid, so loops must step on before calling this.
    Channel& c = it->second;
    Trace(r, kind, it->first, c, c.volume, PositionOf(r, c));
    CloseOut(c);
    auto s = r.systems.find(c.system);
    if (s != r.systems.end() && c.callback) s->second.ended.push_back({it->first, c.callback});
    r.channels.erase(it);
}

// Runs f under the lock with the channel's map entry, or returns an invalid-handle error without
// calling it. f gets the iterator, not just the channel, so that Stop can erase the entry.
template <class F>
FMOD_RESULT WithChannel(FMOD_CHANNEL* channel, F f) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto it = r.channels.find(H(channel));
    if (it == r.channels.end()) return FMOD_ERR_INVALID_HANDLE;
    return f(r, it);
}

}  // namespace

// ---------------------------------------------------------------- system

extern "C" FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system) {
    if (!system) return FMOD_ERR_INVALID_PARAM;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    Handle h = r.NewHandle();
    r.systems.emplace(h, System{});
    *system = reinterpret_cast<FMOD_SYSTEM*>(h);
    return FMOD_OK;
}

extern "C" FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, int maxchannels, FMOD_INITFLAGS,
                                        void*) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto s = r.systems.find(H(system));
    if (s == r.systems.end()) return FMOD_ERR_INVALID_HANDLE;
    // A system is initialised once; a second call is an error and leaves the channel limit as it
    // was.
    if (s->second.initialised) return FMOD_ERR_INITIALIZED;
    if (maxchannels <= 0 || maxchannels > 4093) return FMOD_ERR_INVALID_PARAM;
    s->second.initialised = true;
    s->second.maxChannels = maxchannels;
    return FMOD_OK;
}

extern "C" FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto s = r.systems.find(H(system));
    if (s == r.systems.end()) return FMOD_ERR_INVALID_HANDLE;
    // Unlike a stop, this queues no callbacks and sends no trace events. Ends still waiting for an
    // update disappear with the system.
    for (auto it = r.channels.begin(); it != r.channels.end();) {
        if (it->second.system == H(system)) {
            CloseOut(it->second);
            it = r.channels.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = r.sounds.begin(); it != r.sounds.end();)
        it = it->second.system == H(system) ? r.sounds.erase(it) : std::next(it);
    r.systems.erase(s);
    return FMOD_OK;
}

extern "C" FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name, FMOD_MODE,
                                               FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
    return CreateSound(system, name, exinfo, sound, false);
}

extern "C" FMOD_RESULT FMOD_System_CreateStream(FMOD_SYSTEM* system, const char* name, FMOD_MODE,
                                                FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
    // The stream flag only marks the trace event; the file is read whole in both cases.
    return CreateSound(system, name, exinfo, sound, true);
}

extern "C" FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid,
                                             FMOD_SOUND* sound, FMOD_BOOL paused,
                                             FMOD_CHANNEL** channel) {
    // Cleared before any check, so a failed call leaves a null handle behind.
    if (channel) *channel = nullptr;
    if (channelid != FMOD_CHANNEL_FREE) return FMOD_ERR_UNSUPPORTED;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto s = r.systems.find(H(system));
    if (s == r.systems.end()) return FMOD_ERR_INVALID_HANDLE;
    if (!s->second.initialised) return FMOD_ERR_UNINITIALIZED;
    auto snd = r.sounds.find(H(sound));
    // A sound can be played only through the system that created it.
    if (snd == r.sounds.end() || snd->second.system != H(system)) return FMOD_ERR_INVALID_HANDLE;
    int busy = 0;
    // Paused channels count as busy, and so do finished ones until an update removes them.
    for (auto& c : r.channels) busy += c.second.system == H(system);
    if (busy >= s->second.maxChannels) return FMOD_ERR_CHANNEL_ALLOC;
    Handle h = r.NewHandle();
    // The new entry starts with the defaults: full volume, position 0, no callback. The reference
    // stays valid when other channels are added to the map.
    Channel& c = r.channels[h];
    c.system = H(system);
    c.sound = H(sound);
    c.paused = paused != 0;
    c.startedAt = NowMs(r);
    Trace(r, ZQFMOD_EVENT_START, h, c, c.volume, 0);
    OpenOut(r, c);
    if (channel) *channel = reinterpret_cast<FMOD_CHANNEL*>(h);
    return FMOD_OK;
}

extern "C" FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system) {
    Registry& r = R();
    std::vector<PendingEnd> due;
    {
        std::lock_guard<std::recursive_mutex> g(r.lock);
        auto s = r.systems.find(H(system));
        if (s == r.systems.end()) return FMOD_ERR_INVALID_HANDLE;
        for (auto it = r.channels.begin(); it != r.channels.end();) {
            // Steps on before EndChannel can erase the entry; the other iterators of a map survive
            // that.
            auto here = it++;
            const Channel& c = here->second;
            // A paused channel never ends here, even at its last position. A sound of length 0
            // ends on the first update after it starts.
            if (c.system == H(system) && !c.paused && PositionOf(r, c) >= LengthOf(r, c))
                EndChannel(r, here, ZQFMOD_EVENT_END);
        }
        // Takes the ends found here and those queued by earlier stops. An end caused inside a
        // callback goes into the emptied list and waits for a later update. The handle a callback
        // receives is already stale.
        due.swap(s->second.ended);
    }
    // Outside the lock: a callback may start the next track at once.
    for (const PendingEnd& e : due)
        e.callback(reinterpret_cast<FMOD_CHANNEL*>(e.channel), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    return FMOD_OK;
}

// ---------------------------------------------------------------- sound

extern "C" FMOD_RESULT FMOD_Sound_GetLength(FMOD_SOUND* sound, unsigned int* length,
                                            FMOD_TIMEUNIT lengthtype) {
    if (!length) return FMOD_ERR_INVALID_PARAM;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto s = r.sounds.find(H(sound));
    if (s == r.sounds.end()) return FMOD_ERR_INVALID_HANDLE;
    if (lengthtype != FMOD_TIMEUNIT_MS) return FMOD_ERR_UNSUPPORTED;
    *length = s->second.lengthMs;
    return FMOD_OK;
}

extern "C" FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto s = r.sounds.find(H(sound));
    if (s == r.sounds.end()) return FMOD_ERR_INVALID_HANDLE;
    // Channels still playing the sound stop with it, and report their end as any stop does.
    for (auto it = r.channels.begin(); it != r.channels.end();) {
        // The sound is still registered during this loop, so the stop events carry its path and a
        // correct position. It is erased only afterwards.
        auto here = it++;
        if (here->second.sound == H(sound)) EndChannel(r, here, ZQFMOD_EVENT_STOP);
    }
    r.sounds.erase(s);
    return FMOD_OK;
}

// ---------------------------------------------------------------- channel

extern "C" FMOD_RESULT FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, float volume) {
    return WithChannel(channel, [&](Registry& r, auto it) {
        Channel& c = it->second;
        // Values outside 0 to 1 are limited, not refused, and both the device and the trace see
        // the limited value.
        c.volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
        if (c.out) waveOutSetVolume(c.out->device, DeviceVolume(c.volume));
        Trace(r, ZQFMOD_EVENT_VOLUME, it->first, c, c.volume, PositionOf(r, c));
        return FMOD_OK;
    });
}

extern "C" FMOD_RESULT FMOD_Channel_GetVolume(FMOD_CHANNEL* channel, float* volume) {
    if (!volume) return FMOD_ERR_INVALID_PARAM;
    return WithChannel(channel, [&](Registry&, auto it) {
        *volume = it->second.volume;
        return FMOD_OK;
    });
}

extern "C" FMOD_RESULT FMOD_Channel_SetCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACK callback) {
    return WithChannel(channel, [&](Registry&, auto it) {
        // The callback is picked up when the channel ends, so the one set last before that is
        // called; null means none.
        it->second.callback = callback;
        return FMOD_OK;
    });
}

extern "C" FMOD_RESULT FMOD_Channel_Stop(FMOD_CHANNEL* channel) {
    return WithChannel(channel, [&](Registry& r, auto it) {
        EndChannel(r, it, ZQFMOD_EVENT_STOP);
        return FMOD_OK;
    });
}

extern "C" FMOD_RESULT FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, FMOD_BOOL paused) {
    return WithChannel(channel, [&](Registry& r, auto it) {
        Channel& c = it->second;
        bool want = paused != 0;
        if (want != c.paused) {
            // The position must be read before the flag changes, since it depends on the old
            // state. Started at 100 and paused at 600, baseMs becomes 500; resumed at 2000, the
            // channel stands at 600 when the clock shows 2100.
            c.baseMs = PositionOf(r, c);
            c.startedAt = NowMs(r);
            c.paused = want;
            if (c.out) want ? waveOutPause(c.out->device) : waveOutRestart(c.out->device);
        }
        // Sent even when the state did not change. The volume field carries the flag: 1 for
        // paused, 0 for running.
        Trace(r, ZQFMOD_EVENT_PAUSE, it->first, c, want ? 1.0f : 0.0f, PositionOf(r, c));
        return FMOD_OK;
    });
}

extern "C" FMOD_RESULT FMOD_Channel_GetPaused(FMOD_CHANNEL* channel, FMOD_BOOL* paused) {
    if (!paused) return FMOD_ERR_INVALID_PARAM;
    return WithChannel(channel, [&](Registry&, auto it) {
        *paused = it->second.paused;
        return FMOD_OK;
    });
}

extern "C" FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isplaying) {
    if (!isplaying) return FMOD_ERR_INVALID_PARAM;
    // Answers 1 for paused channels too. For a stopped or ended one the result is an
    // invalid-handle error and the output is left alone.
    return WithChannel(channel, [&](Registry&, auto) {
        *isplaying = 1;   // a channel exists only until it ends or is stopped
        return FMOD_OK;
    });
}

extern "C" FMOD_RESULT FMOD_Channel_SetPosition(FMOD_CHANNEL* channel, unsigned int position,
                                                FMOD_TIMEUNIT postype) {
    if (postype != FMOD_TIMEUNIT_MS) return FMOD_ERR_UNSUPPORTED;
    return WithChannel(channel, [&](Registry& r, auto it) {
        Channel& c = it->second;
        unsigned length = LengthOf(r, c);
        // The exact length is allowed; a channel that is not paused then ends at the next update.
        if (position > length) return FMOD_ERR_INVALID_PARAM;
        c.baseMs = position;
        c.startedAt = NowMs(r);
        // The queued buffer cannot be moved to another place, so the output is closed and opened
        // again from baseMs, keeping volume and pause state. A channel without output just follows
        // the clock.
        if (c.out) OpenOut(r, c);
        Trace(r, ZQFMOD_EVENT_POSITION, it->first, c, c.volume, position);
        return FMOD_OK;
    });
}

extern "C" FMOD_RESULT FMOD_Channel_GetPosition(FMOD_CHANNEL* channel, unsigned int* position,
                                                FMOD_TIMEUNIT postype) {
    if (!position) return FMOD_ERR_INVALID_PARAM;
    if (postype != FMOD_TIMEUNIT_MS) return FMOD_ERR_UNSUPPORTED;
    return WithChannel(channel, [&](Registry& r, auto it) {
        *position = PositionOf(r, it->second);
        return FMOD_OK;
    });
}

// ---------------------------------------------------------------- test seams

extern "C" void zqfmod_UseManualClock(int on) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    // Setting the mode already in force does nothing, so running outputs are not disturbed.
    if ((on != 0) == r.manualClock) return;
    // Channels keep their place across the switch.
    for (auto& c : r.channels) {
        // The position has to be read with the old clock. After the switch startedAt is taken from
        // the new one, because the two clocks' readings have nothing in common.
        c.second.baseMs = PositionOf(r, c.second);
        CloseOut(c.second);
    }
    r.manualClock = on != 0;
    for (auto& c : r.channels) c.second.startedAt = NowMs(r);
}

extern "C" void zqfmod_AdvanceClock(unsigned int milliseconds) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    // Only moves the time. Channels that reach their end by it are noticed at the next update,
    // which also makes the callbacks.
    r.manualMs += milliseconds;
}

extern "C" void zqfmod_SetTrace(zqfmod_TraceFn trace, void* context) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    // Function and context change together under the lock, so an event never sees one without the
    // other. Null turns tracing off.
    r.trace = trace;
    r.traceContext = context;
}
