// Our stand-in for the sound system the audio player library drives. Only the calls that
// library makes (and a few siblings a caller would expect next to them) exist. Handles are
// opaque: each create or start hands out a fresh one, and a handle that has been released,
// stopped or has ended is refused with FMOD_ERR_INVALID_HANDLE from then on.
//
// PCM WAV files really play through the wave-out device when there is one. Without a device,
// and for formats that are not decoded here, a clock stands in for the device, so position,
// length and the end of a track behave the same either way.
#pragma once

#if defined(ZQ_FMOD_EXPORTS)
#define ZQ_FMOD_API __declspec(dllexport)
#else
#define ZQ_FMOD_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FMOD_SYSTEM FMOD_SYSTEM;
typedef struct FMOD_SOUND FMOD_SOUND;
typedef struct FMOD_CHANNEL FMOD_CHANNEL;
typedef struct FMOD_CREATESOUNDEXINFO FMOD_CREATESOUNDEXINFO;   // only null is accepted

typedef int FMOD_BOOL;

typedef enum {
    FMOD_OK = 0,
    FMOD_ERR_INVALID_HANDLE,    // null, released, stopped or ended handle
    FMOD_ERR_INVALID_PARAM,     // null out-pointer, bad name, bad value
    FMOD_ERR_UNINITIALIZED,     // the system was not initialised
    FMOD_ERR_INITIALIZED,       // initialised twice
    FMOD_ERR_FILE_NOTFOUND,
    FMOD_ERR_FORMAT,            // a file that claims a known format but is broken
    FMOD_ERR_CHANNEL_ALLOC,     // every channel of the system is busy
    FMOD_ERR_UNSUPPORTED        // a time unit or channel index this stand-in does not know
} FMOD_RESULT;

typedef unsigned int FMOD_MODE;
#define FMOD_DEFAULT  0x00000000u
#define FMOD_2D       0x00000008u
#define FMOD_HARDWARE 0x00000020u

typedef unsigned int FMOD_INITFLAGS;
#define FMOD_INIT_NORMAL 0x00000000u

typedef int FMOD_CHANNELINDEX;
#define FMOD_CHANNEL_FREE (-1)

typedef unsigned int FMOD_TIMEUNIT;
#define FMOD_TIMEUNIT_MS 0x00000001u

typedef enum {
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,   // the channel stopped: played to its end or was stopped
    FMOD_CHANNEL_CALLBACKTYPE_OTHER      // never sent by this stand-in; callers must ignore it
} FMOD_CHANNEL_CALLBACKTYPE;

// Called only from FMOD_System_Update of the channel's system, on the caller's thread.
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                             void* commanddata1, void* commanddata2);

ZQ_FMOD_API FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system);
ZQ_FMOD_API FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, int maxchannels, FMOD_INITFLAGS flags,
                                         void* extradriverdata);
ZQ_FMOD_API FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system);
ZQ_FMOD_API FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name, FMOD_MODE mode,
                                                FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);
ZQ_FMOD_API FMOD_RESULT FMOD_System_CreateStream(FMOD_SYSTEM* system, const char* name, FMOD_MODE mode,
                                                 FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);
ZQ_FMOD_API FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, FMOD_CHANNELINDEX channelid,
                                              FMOD_SOUND* sound, FMOD_BOOL paused,
                                              FMOD_CHANNEL** channel);
ZQ_FMOD_API FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system);

ZQ_FMOD_API FMOD_RESULT FMOD_Sound_GetLength(FMOD_SOUND* sound, unsigned int* length,
                                             FMOD_TIMEUNIT lengthtype);
ZQ_FMOD_API FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound);

ZQ_FMOD_API FMOD_RESULT FMOD_Channel_SetVolume(FMOD_CHANNEL* channel, float volume);
ZQ_FMOD_API FMOD_RESULT FMOD_Channel_GetVolume(FMOD_CHANNEL* channel, float* volume);
ZQ_FMOD_API FMOD_RESULT FMOD_Channel_SetCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACK callback);
ZQ_FMOD_API FMOD_RESULT FMOD_Channel_Stop(FMOD_CHANNEL* channel);
ZQ_FMOD_API FMOD_RESULT FMOD_Channel_SetPaused(FMOD_CHANNEL* channel, FMOD_BOOL paused);
ZQ_FMOD_API FMOD_RESULT FMOD_Channel_GetPaused(FMOD_CHANNEL* channel, FMOD_BOOL* paused);
ZQ_FMOD_API FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isplaying);
ZQ_FMOD_API FMOD_RESULT FMOD_Channel_SetPosition(FMOD_CHANNEL* channel, unsigned int position,
                                                 FMOD_TIMEUNIT postype);
ZQ_FMOD_API FMOD_RESULT FMOD_Channel_GetPosition(FMOD_CHANNEL* channel, unsigned int* position,
                                                 FMOD_TIMEUNIT postype);

// ---- test seams of the stand-in (no part of the sound system's own interface) ----

// A manual clock replaces the real one for every system of the process and the wave-out
// device is left alone, so tests move time on without sleeping.
ZQ_FMOD_API void zqfmod_UseManualClock(int on);
ZQ_FMOD_API void zqfmod_AdvanceClock(unsigned int milliseconds);

// What happened, for tests that check what a caller did through the sound system. The trace
// runs under the stand-in's lock: it must not call back into the sound system.
typedef enum {
    ZQFMOD_EVENT_START = 0,    // a sound was started on a fresh channel
    ZQFMOD_EVENT_VOLUME,       // a channel's volume was set (volume holds the value)
    ZQFMOD_EVENT_STOP,         // a channel was stopped by a caller
    ZQFMOD_EVENT_END,          // a channel played to its end
    ZQFMOD_EVENT_PAUSE,        // a channel was paused (volume 1) or resumed (volume 0)
    ZQFMOD_EVENT_POSITION,     // a channel was moved (position holds the new place)
    ZQFMOD_EVENT_CREATE        // a sound was made (stream tells which call made it)
} zqfmod_EventKind;

typedef struct {
    zqfmod_EventKind kind;
    FMOD_SYSTEM* system;
    FMOD_CHANNEL* channel;
    FMOD_SOUND* sound;
    const char* path;          // the sound's file name, valid during the call
    float volume;
    unsigned int position;     // milliseconds
    int stream;                // ZQFMOD_EVENT_CREATE: 1 from CreateStream, 0 from CreateSound
} zqfmod_Event;

typedef void (*zqfmod_TraceFn)(const zqfmod_Event* event, void* context);
ZQ_FMOD_API void zqfmod_SetTrace(zqfmod_TraceFn trace, void* context);

#ifdef __cplusplus
}
#endif
