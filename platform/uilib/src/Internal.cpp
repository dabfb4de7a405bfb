/*
 * Turns attribute text into numbers, rectangles, colours and name/value pairs, and gives the
 * toolkit one accessor for its process-wide state. The parsers keep no state: on malformed input
 * they return zeros or whatever was read before the bad spot. The manager lookup, the GDI+ start
 * and the path joining all go through the shared state, while the clip scope saves a DC's clip
 * region when built and puts it back when destroyed.
 */
#include "Internal.h"
#include <algorithm>
#include <gdiplus.h>

namespace DuiLib {
namespace detail {

// A function-local static is built on the first call, so static objects in other sources may use
// it whatever the order of their initialisation.
Globals& G() {
    static Globals g;
    return g;
}

// Only addresses are compared and pm is never followed, so a pointer whose manager has already
// left the list can still be asked about.
bool IsManagerAlive(const CPaintManagerUI* pm) {
    if (!pm) return false;
    auto& v = G().managers;
    return std::find(v.begin(), v.end(), pm) != v.end();
}

void EnsureGdiplus() {
    if (G().gdiplusToken) return;
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&G().gdiplusToken, &in, NULL);
}

static const wchar_t* SkipWs(const wchar_t* p) {
    while (p && (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n')) ++p;
    return p;
}

bool ParseBool(LPCTSTR v) { return v && _wcsicmp(v, L"true") == 0; }

int ParseInt(LPCTSTR v) {
    if (!v) return 0;
    return (int)wcstol(v, NULL, 10);
}

// Fields fill in the order left, top, right, bottom, and those not reached stay 0. Commas may be
// replaced by blanks, but a gap ends the parse: "4,,6" gives 4,0,0,0.
RECT ParseRect(LPCTSTR v) {
    RECT rc = {0, 0, 0, 0};
    if (!v) return rc;
    LONG* f[4] = {&rc.left, &rc.top, &rc.right, &rc.bottom};
    const wchar_t* p = v;
    for (int i = 0; i < 4 && p && *p; ++i) {
        p = SkipWs(p);
        wchar_t* end = nullptr;
        *f[i] = wcstol(p, &end, 10);
        if (end == p) break;
        p = SkipWs(end);
        if (*p == L',') ++p;
    }
    return rc;
}

SIZE ParseSize(LPCTSTR v) {
    SIZE sz = {0, 0};
    if (!v) return sz;
    wchar_t* end = nullptr;
    sz.cx = wcstol(v, &end, 10);
    const wchar_t* p = SkipWs(end);
    if (p && *p == L',') sz.cy = wcstol(p + 1, NULL, 10);
    return sz;
}

DWORD ParseColor(LPCTSTR v) {
    if (!v) return 0;
    const wchar_t* p = SkipWs(v);
    size_t skip = 0;
    if (p[0] == L'#') skip = 1;
    else if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) skip = 2;
    p += skip;
    wchar_t* end = nullptr;
    unsigned long c = wcstoul(p, &end, 16);
    size_t digits = (size_t)(end - p);
    if (digits == 0) return 0;  // not a colour: none
    // Only the # form gets an implied alpha: "#336699" becomes 0xFF336699 and "#80336699" keeps
    // its 0x80. "0x336699" stays 0x00336699, so that form has to spell the alpha out.
    if (digits <= 6 && skip == 1) c |= 0xFF000000;
    return (DWORD)c;
}

// Parsing stops at the first malformed attribute and keeps the pairs before it: a="1" b=2 yields
// only a. Repeated names stay in the list, in order.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(LPCTSTR list) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    const wchar_t* p = list;
    while (p && *p) {
        p = SkipWs(p);
        if (!*p) break;
        std::wstring name;
        while (*p && *p != L'=' && *p != L' ' && *p != L'\t') name += *p++;
        p = SkipWs(p);
        if (*p != L'=') break;
        p = SkipWs(p + 1);
        wchar_t q = *p;
        if (q != L'"' && q != L'\'') break;
        ++p;
        std::wstring value;
        while (*p && *p != q) {
            // A doubled quote or a backslash-quote stands for the quote itself.
            if (*p == L'\\' && p[1] == q) { value += q; p += 2; continue; }
            value += *p++;
        }
        if (*p != q) break;
        ++p;
        out.emplace_back(name, value);
    }
    return out;
}

std::wstring PackAttributes(const std::vector<std::pair<std::wstring, std::wstring>>& attrs) {
    std::wstring s;
    for (auto& a : attrs) s += a.first + L'\x01' + a.second + L'\x02';
    return s;
}

std::vector<std::pair<std::wstring, std::wstring>> UnpackAttributes(LPCTSTR packed) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    std::wstring s = packed ? packed : L"";
    size_t pos = 0;
    while (pos < s.size()) {
        size_t sep = s.find(L'\x01', pos);
        size_t end = s.find(L'\x02', pos);
        // A record needs its \x01 before its \x02. Otherwise the rest is dropped and the pairs
        // already read are returned.
        if (sep == std::wstring::npos || end == std::wstring::npos || sep > end) break;
        out.emplace_back(s.substr(pos, sep - pos), s.substr(sep + 1, end - sep - 1));
        pos = end + 1;
    }
    return out;
}

bool IsAbsolutePath(LPCTSTR p) {
    if (!p || !*p) return false;
    if (p[0] == L'\\' || p[0] == L'/') return true;
    return p[1] == L':';
}

std::wstring JoinResourcePath(LPCTSTR rel) {
    if (!rel) return std::wstring();
    if (IsAbsolutePath(rel)) return rel;
    // The two parts are joined as they stand, so resourcePath must already end in a separator.
    return G().resourcePath + rel;
}

ClipScope::ClipScope(HDC hDC, const RECT& rc) : m_hDC(hDC), m_old(::CreateRectRgn(0, 0, 0, 0)) {
    m_hadOld = ::GetClipRgn(hDC, m_old.get()) == 1;
    const zq::UniqueRegion r(::CreateRectRgnIndirect(&rc));
    // Intersecting with the previous clip means a nested scope can only narrow it: 0..100 outside
    // and 50..150 inside leave 50..100.
    if (m_hadOld) ::CombineRgn(r.get(), r.get(), m_old.get(), RGN_AND);
    ::SelectClipRgn(hDC, r.get());  // the DC keeps a copy
}

// A NULL region removes clipping altogether, which is the right state to return to when the DC had
// no clip region before.
ClipScope::~ClipScope() { ::SelectClipRgn(m_hDC, m_hadOld ? m_old.get() : NULL); }

CControlUI* CALLBACK CollectAll(CControlUI* p, LPVOID data) {
    static_cast<std::vector<CControlUI*>*>(data)->push_back(p);
    // Null means "no match", which keeps the search going through the remaining controls.
    return nullptr;
}

} // namespace detail
} // namespace DuiLib

extern "C" BOOL WINAPI DllMain(HINSTANCE hInst, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(hInst);
    return TRUE;
}
