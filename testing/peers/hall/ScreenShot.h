// The screen, or a rectangle of it, as a PNG file: the host's windows belong to another process,
// so the stand-in hall and the end-to-end tests photograph the screen rather than a window.
#pragma once

#include <windows.h>

#include <string>

// Null `area`: the whole screen. False when the picture cannot be taken or written.
bool SaveScreenPng(const std::wstring& file, const RECT* area = nullptr);
