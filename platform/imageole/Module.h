// What the whole server shares: its module handle, the count of live objects that keeps it
// loaded, and GDI+, which runs while any object lives.
#pragma once
#include <windows.h>

#include <string>

namespace imageole {

HMODULE ModuleHandle();
// The server's own file and folder (the program folder when the host loaded it).
std::wstring ModulePath();
std::wstring ModuleFolder();

// Every picture and callback object counts itself from construction to destruction; the first
// starts GDI+, the last shuts it down again.
void ObjectCreated();
void ObjectDestroyed();
LONG LiveObjects();

}  // namespace imageole
