// Symbolic links for tests of code that must not follow them. Windows makes them with
// CreateSymbolicLinkW; Wine answers that call without making a link, so there the host's
// "ln -s" makes it, and Wine shows the host's link as a reparse point the way Windows shows one.
#pragma once
#include <string>

namespace zqtest {

// A folder link at `link` to `target` (both full Windows paths). False when none could be made.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target);

// Whether `path` is there as a link itself (a link whose target is gone still is).
bool IsLink(const std::wstring& path);

// Removes such a link itself. Wine cannot remove a host link through the system's calls (it
// opens what the link points to), so there the host's "rm" does.
void RemoveLink(const std::wstring& link);

// True under Wine.
bool UnderWine();

}  // namespace zqtest
