// Real input, as a player gives it: SendInput moves the cursor, presses buttons and types, and the
// system turns that into the messages of whatever window lies under the cursor or has the focus
// (hooks included). Used by the demo's scripted steps and by tests that must click for real.
#pragma once

#include <string>

namespace zqtest {

// Moves to the screen point, presses and releases the left button (with short pauses, as a hand).
void ClickAt(int x, int y);
// A double-click at the screen point.
void DoubleClickAt(int x, int y);
// Presses the left button at (x, y), moves to (x2, y2) in small steps, as a hand drags, and
// releases it there.
void DragFrom(int x, int y, int x2, int y2);
// Moves the cursor only.
void MoveTo(int x, int y);
// Types UTF-8 text into the focused window, one Unicode key press per UTF-16 unit.
void TypeText(const std::string& utf8);

}  // namespace zqtest
