// What one loaded copy of the library shares among its players: the sound system, the hidden
// timer window and the player list. Everything here is per copy (each DLL copy has its own
// statics), and the window class is registered with this copy's module instance, so the copies
// in one process never share a window, a sound system or a player.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "audio/AudioPlay.h"

namespace {

constexpr UINT_PTR kTimerId = 1000;
constexpr UINT kTimerPeriodMs = 1000;

FMOD_SYSTEM* g_system = nullptr;
HWND g_window = nullptr;
std::vector<CAudioPlay*> g_players;   // creation order
unsigned g_nextId = 1;

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

CAudioPlay* FindPlayer(unsigned id) {
    for (CAudioPlay* p : g_players)
        if (p->Id() == id) return p;
    return nullptr;
}

LRESULT CALLBACK AudioWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (g_system) FMOD_System_Update(g_system);
        return 0;
    case WM_AUDIO_END: {
        // The player is named by its id, not its list index: a player deleted between the end
        // and this message leaves no other player to be moved on in its place.
        CAudioPlay* player = FindPlayer(static_cast<unsigned>(wParam));
        // The end is handled a message after it was seen. A player stopped since, or already on
        // a newer sound whose channel still plays, is left as its caller put it.
        FMOD_BOOL live = 0;
        if (player && player->IsPlaying() && player->Channel())
            FMOD_Channel_IsPlaying(player->Channel(), &live);
        if (player && player->IsPlaying() && !live) {
            bool loop = player->GetLoop();
            player->Stop();
            if (loop)
                player->Play();
            else
                player->Next();
        }
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

bool MakeWindow() {
    HINSTANCE instance = ThisModule();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = AudioWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = ZQ_AUDIO_WINDOW_CLASS;
    RegisterClassExW(&wc);   // already registered by this copy: the old class serves
    g_window = CreateWindowExW(0, ZQ_AUDIO_WINDOW_CLASS, L"", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                               nullptr, instance, nullptr);
    if (!g_window) return false;
    UpdateWindow(g_window);
    ShowWindow(g_window, SW_HIDE);
    SetTimer(g_window, kTimerId, kTimerPeriodMs, nullptr);
    return true;
}

}  // namespace

FMOD_RESULT OnChannelEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*) {
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END) return FMOD_OK;
    for (CAudioPlay* p : g_players) {
        if (p->Channel() == channel) {
            if (p->IsPlaying() && g_window) PostMessageW(g_window, WM_AUDIO_END, p->Id(), 0);
            break;
        }
    }
    return FMOD_OK;
}

extern "C" IAudioPlay* CreateAudioPlay() {
    if (!g_system) {
        FMOD_SYSTEM* system = nullptr;
        FMOD_System_Create(&system);
        FMOD_System_Init(system, 32, FMOD_INIT_NORMAL, nullptr);
        g_system = system;
    }
    if (!g_window) MakeWindow();
    CAudioPlay* player = new CAudioPlay(g_system, g_nextId++);
    g_players.push_back(player);
    return player;
}

extern "C" void DeleteAudioPlay(IAudioPlay** player) {
    if (!player || !*player) return;
    // Only a player of this copy is destroyed: one returned twice, or to the other copy, would
    // otherwise be freed while a player list still names it.
    auto it = std::find(g_players.begin(), g_players.end(), *player);
    if (it == g_players.end()) return;
    g_players.erase(it);
    delete *player;
    *player = nullptr;
}
