// Entry points of the noble-rank data, which later work fills in: until then they give empty
// values and do nothing, so the dispatch that calls them is already in place.
#include "mainlogic/XMainMode.h"

void XMainMode::SetGuanjueData(const void*) {}
int XMainMode::GetGuanjueLevel(int) { return 0; }
SReserved58Result XMainMode::Reserved58(int) { return SReserved58Result{0, 0, 0}; }
int XMainMode::GetGuanjueRate(int) { return 0; }
int XMainMode::GetFeeDomValueByFeedType(int) { return 0; }
const wchar_t* XMainMode::GetGuanjueTitle(int, bool) { return L""; }
