// Helpers shared by the toolkit's sources (not exported).
#pragma once
#include "UIlib.h"
#include "common/WinHandles.h"
#include <map>
#include <string>
#include <vector>

namespace DuiLib {
namespace detail {

struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

// Process-wide state: one copy in the DLL.
struct Globals {
    HINSTANCE hInstance = NULL;
    std::wstring instancePath;  // with trailing backslash, empty until first asked
    std::wstring currentPath;
    std::wstring resourcePath;
    std::vector<CPaintManagerUI*> managers;
    std::map<std::wstring, TImageInfo*> images;  // key: lower-case full path
    ULONG_PTR gdiplusToken = 0;
    int dispatchDepth = 0;  // events and notifications being dispatched right now (nested)
};
Globals& G();
bool IsManagerAlive(const CPaintManagerUI* pm);
void EnsureGdiplus();

// Attribute value parsing. Malformed numbers read as 0.
bool ParseBool(LPCTSTR v);
RECT ParseRect(LPCTSTR v);
SIZE ParseSize(LPCTSTR v);
int ParseInt(LPCTSTR v);
DWORD ParseColor(LPCTSTR v);
// Splits  name="value" name2='value2'  lists.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(LPCTSTR list);
// The own attributes of a control built without a manager, kept to be applied again after
// the class defaults once it is attached: name, \x01, value, \x02 for each. XML values
// cannot hold these two characters, so every value comes back exactly as written.
std::wstring PackAttributes(const std::vector<std::pair<std::wstring, std::wstring>>& attrs);
std::vector<std::pair<std::wstring, std::wstring>> UnpackAttributes(LPCTSTR packed);
bool IsAbsolutePath(LPCTSTR p);
std::wstring JoinResourcePath(LPCTSTR rel);

inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Keeps a DC's clip region inside a rectangle while in scope.
class ClipScope {
public:
    ClipScope(HDC hDC, const RECT& rc);
    ~ClipScope();
private:
    HDC m_hDC;
    zq::UniqueRegion m_old;
    bool m_hadOld;
};

// Visitor used with FindControl to collect every control of a subtree.
CControlUI* CALLBACK CollectAll(CControlUI* p, LPVOID data);
RECT ContentRect(const RECT& item, const RECT& inset);

} // namespace detail
} // namespace DuiLib
