// Finding and ending other running copies of the host by executable name.
#pragma once

#include <windows.h>

#include <vector>

// Counts the running processes whose executable file name equals `name` exactly (whole name,
// case-sensitive) and lists their ids. A failed snapshot gives 0 and an empty list.
int FindProcessByName(const wchar_t* name, std::vector<DWORD>& ids);

// When two or more processes carry `name`, ends every one of them but this process with exit
// code 1, but only those of this process's session, and waits (up to `waitMs` each) until they
// are gone, so nothing they still do overlaps with this copy's start. Returns how many ended.
int EndOtherCopies(const wchar_t* name, DWORD waitMs);
