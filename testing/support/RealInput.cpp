/*
 * Turns screen points and text into SendInput events, so the system delivers them as it would a
 * player's own mouse and keys. The mouse functions all go through one helper that maps pixels to
 * absolute coordinates, and typing first converts its text to UTF-16 units. The calls sleep on the
 * calling thread between events, so a window owned by that thread handles them once it pumps
 * again.
 */
#include "testing/support/RealInput.h"

#include <windows.h>

#include <vector>

namespace zqtest {

namespace {

// Absolute coordinates run from 0 to 65535 across the primary screen: at width 1920, x = 0 gives 0
// and x = 1919 gives 65535.
void SendMouse(DWORD flags, int x, int y) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((x * 65535LL + cx / 2) / (cx > 1 ? cx - 1 : 1));
    in.mi.dy = static_cast<LONG>((y * 65535LL + cy / 2) / (cy > 1 ? cy - 1 : 1));
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof(in));
}

std::vector<wchar_t> Utf16(const std::string& utf8) {
    std::vector<wchar_t> out;
    if (utf8.empty()) return out;
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    out.resize(size_t(n > 0 ? n : 0));
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

void MoveTo(int x, int y) { SendMouse(0, x, y); }

void ClickAt(int x, int y) {
    SendMouse(0, x, y);
    Sleep(80);
    SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
    Sleep(50);
    SendMouse(MOUSEEVENTF_LEFTUP, x, y);
}

void DoubleClickAt(int x, int y) {
    SendMouse(0, x, y);
    Sleep(80);
    for (int i = 0; i < 2; ++i) {
        SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
        Sleep(30);
        SendMouse(MOUSEEVENTF_LEFTUP, x, y);
        Sleep(30);
    }
}

void DragFrom(int x, int y, int x2, int y2) {
    SendMouse(0, x, y);
    Sleep(80);
    SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
    Sleep(50);
    const int steps = 12;
    // The last step, i = 12, lands exactly on (x2, y2), whatever the integer division dropped
    // before.
    for (int i = 1; i <= steps; ++i) {
        SendMouse(0, x + (x2 - x) * i / steps, y + (y2 - y) * i / steps);
        Sleep(15);
    }
    Sleep(50);
    SendMouse(MOUSEEVENTF_LEFTUP, x2, y2);
}

void TypeText(const std::string& utf8) {
    for (wchar_t unit : Utf16(utf8)) {
        INPUT in[2] = {};
        for (INPUT& key : in) {
            key.type = INPUT_KEYBOARD;
            key.ki.wScan = WORD(unit);
            key.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
        Sleep(20);
    }
}

}  // namespace zqtest
