/*
 * Turns skin markup into a tree of controls. CMarkup parses XML text or a file with TinyXML,
 * converts it to CMarkupNode objects holding wide strings, and shares parsed files through a cache
 * keyed by normalised path. CDialogBuilder walks that tree: a Window root first hands its settings
 * to the manager, then its first control element goes to Parse, which creates controls recursively
 * and adds children in document order. An Include starts a nested builder, held in check by a
 * stack of skins being built and a depth limit. Cache, stack and depth counter are static and
 * unsynchronised, so skins have to be loaded on one thread.
 */
#include "Internal.h"
#include <algorithm>
#include <tinyxml.h>
#include <fstream>
#include <sstream>

namespace DuiLib {
using namespace detail;

// ------------------------------------------------------------------ markup
bool CMarkupNode::HasAttribute(LPCTSTR name) const { return GetAttributeValue(name) != nullptr; }

// Returns a pointer into the node's own string, valid as long as the parsed tree lives. nullptr
// means the attribute is absent, which differs from present but empty.
LPCTSTR CMarkupNode::GetAttributeValue(LPCTSTR name) const {
    if (!name) return nullptr;
    for (auto& a : m_attrs)
        if (a.first == name) return a.second;
    return nullptr;
}

LPCTSTR CMarkupNode::GetAttributeName(int i) const {
    // Out-of-range indexes, negative ones included, give nullptr; the two index-based functions
    // below do the same.
    return (i >= 0 && i < (int)m_attrs.size()) ? (LPCTSTR)m_attrs[(size_t)i].first : nullptr;
}

LPCTSTR CMarkupNode::GetAttributeValue(int i) const {
    return (i >= 0 && i < (int)m_attrs.size()) ? (LPCTSTR)m_attrs[(size_t)i].second : nullptr;
}

const CMarkupNode* CMarkupNode::GetChild(int i) const {
    return (i >= 0 && i < (int)m_children.size()) ? &m_children[(size_t)i] : nullptr;
}

static std::wstring FromUtf8(const char* s, int len = -1) {
    if (!s) return std::wstring();
    // The first call just measures. With len = -1 the count includes the terminator: "abc" gives n
    // = 4.
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s, len, NULL, 0);
    if (n <= 0) return std::wstring();
    std::wstring w((size_t)n, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s, len, &w[0], n);
    // Drops the terminator counted above, so the string's size matches its text; "abc" ends up
    // with size 3. With an explicit length no terminator was added.
    if (len < 0 && !w.empty() && w.back() == L'\0') w.pop_back();
    return w;
}

static std::string ToUtf8(const std::wstring& w) {
    // Needed because WideCharToMultiByte fails when given a length of 0.
    if (w.empty()) return std::string();
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), NULL, 0, NULL, NULL);
    std::string s((size_t)n, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, NULL, NULL);
    return s;
}

// Copies just elements and their attributes; text and comments between tags do not reach the node
// tree.
static void Convert(const TiXmlElement* e, CMarkupNode& out) {
    out.m_sName = FromUtf8(e->Value()).c_str();
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        out.m_attrs.emplace_back(CDuiString(FromUtf8(a->Name()).c_str()), CDuiString(FromUtf8(a->Value()).c_str()));
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        // The child is created in place and filled through the reference. That reference stays
        // valid during the recursion, which grows the child's own list and not this one.
        out.m_children.emplace_back();
        Convert(c, out.m_children.back());
    }
}

CMarkup::CMarkup() {}
CMarkup::~CMarkup() {}

bool CMarkup::LoadFromUtf8(const char* p, size_t len) {
    // The old tree goes first, so after a failed load IsValid reports false and not the previous
    // skin.
    Release();
    // The copy provides the terminating zero that Parse relies on; the caller's buffer need not
    // have one.
    std::string text(p, len);
    // EF BB BF is the UTF-8 byte order mark. It is cut off so that parsing starts at the markup
    // itself.
    if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
        (unsigned char)text[2] == 0xBF)
        text.erase(0, 3);
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        CDuiString e;
        // ErrorDesc returns narrow text, hence %hs in a wide format string.
        e.Format(L"XML error at line %d: %hs", doc.ErrorRow(), doc.ErrorDesc());
        m_sError = e;
        return false;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root) {
        m_sError = L"XML has no root element";
        return false;
    }
    // Built completely before m_root is set, so a CMarkup holds either a whole tree or none.
    auto node = std::make_shared<CMarkupNode>();
    Convert(root, *node);
    m_root = node;
    return true;
}

bool CMarkup::LoadFromString(LPCTSTR pstrXml) {
    // Everything is funnelled through UTF-8, so both kinds of input share one parser path; null is
    // parsed as empty text and fails.
    std::string u = ToUtf8(pstrXml ? pstrXml : L"");
    return LoadFromUtf8(u.data(), u.size());
}

// Parsed skin files, shared by path: row templates are built once per row.
static std::map<std::wstring, std::shared_ptr<const CMarkupNode>>& Cache() {
    // Created on first use. The entries are shared pointers to const nodes, so several CMarkup
    // objects can read one tree without copying it.
    static std::map<std::wstring, std::shared_ptr<const CMarkupNode>> c;
    return c;
}

bool CMarkup::Load(LPCTSTR pstrXmlOrFile) {
    Release();
    if (!pstrXmlOrFile || !*pstrXmlOrFile) {
        m_sError = L"no skin given";
        return false;
    }
    const wchar_t* p = pstrXmlOrFile;
    while (*p == L' ' || *p == L'\r' || *p == L'\n' || *p == L'\t') ++p;
    // The first non-blank character tells markup from a path. Markup text bypasses the cache,
    // having no path to serve as key.
    if (*p == L'<') return LoadFromString(pstrXmlOrFile);
    std::wstring path = JoinResourcePath(pstrXmlOrFile);
    std::wstring key = path;
    // Windows paths ignore case and accept both slashes, so "Skin/Main.xml" and "skin\main.xml"
    // must share one entry. Just the key is folded; the file is opened with the path as written.
    for (auto& c : key) c = (wchar_t)towlower(c == L'/' ? L'\\' : c);
    auto it = Cache().find(key);
    if (it != Cache().end()) {
        // A hit does not look at the disk, so a changed file shows up after ClearCache.
        m_root = it->second;
        return true;
    }
    const zq::UniqueHandle file(
        ::CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    const HANDLE h = file.get();
    if (!file) {
        m_sError = (L"cannot open skin " + path).c_str();
        return false;
    }
    DWORD size = ::GetFileSize(h, NULL);
    std::string data;
    // Files of 64 MiB or more, or of unknown size, are not read. The data stays empty, and the
    // parse below then fails.
    if (size != INVALID_FILE_SIZE && size < 64u * 1024 * 1024) {
        data.resize(size);
        DWORD got = 0;
        // A failed read counts as zero bytes, and the resize below trims a short read, so the
        // parser sees just bytes that came from the file.
        if (size && !::ReadFile(h, &data[0], size, &got, NULL)) got = 0;
        data.resize(got);
    }
    bool ok;
    // FF FE marks UTF-16 little endian, which matches wchar_t on Windows. The mark is skipped and
    // the rest halved into characters: 7 bytes give (7 - 2) / 2 = 2, an odd last byte being
    // dropped.
    if (data.size() >= 2 && (unsigned char)data[0] == 0xFF && (unsigned char)data[1] == 0xFE) {
        std::wstring w((const wchar_t*)(data.data() + 2), (data.size() - 2) / 2);
        ok = LoadFromString(w.c_str());
    } else {
        ok = LoadFromUtf8(data.data(), data.size());
    }
    if (!ok) {
        // The parser knows just the bytes, so the path is added here.
        m_sError = (m_sError.GetData() + std::wstring(L" in ") + path).c_str();
        return false;
    }
    // Reached after success alone: a skin that failed to parse is read again on the next attempt.
    Cache()[key] = m_root;
    return true;
}

void CMarkup::Release() { m_root.reset(); }
bool CMarkup::IsValid() const { return m_root != nullptr; }
const CMarkupNode* CMarkup::GetRoot() const { return m_root.get(); }
// Meaningful after a load returned false; a later success does not clear the text.
CDuiString CMarkup::GetLastErrorMessage() const { return m_sError; }

// ------------------------------------------------------------------ builder
CDialogBuilder::CDialogBuilder() : m_pCallback(nullptr) {}
CDialogBuilder::~CDialogBuilder() {}

// Trees in use survive this, since each CMarkup holds its own shared reference.
void CDialogBuilder::ClearCache() { Cache().clear(); }

CMarkup* CDialogBuilder::GetMarkup() { return &m_xml; }

void CDialogBuilder::GetLastErrorMessage(LPTSTR pstrMessage, SIZE_T cchMax) const {
    if (!pstrMessage || cchMax == 0) return;
    // lstrcpyn copies at most cchMax - 1 characters and terminates the result. cchMax counts
    // characters, not bytes.
    lstrcpyn(pstrMessage, m_xml.GetLastErrorMessage(), (int)cchMax);
}

// Skin files being built right now, outermost first: an Include of one of them is a cycle.
static std::vector<std::wstring>& IncludeStack() {
    static std::vector<std::wstring> s;
    return s;
}

// Must fold a path exactly as CMarkup::Load does, or two spellings of one skin would not compare
// equal in the cycle check. The argument must not be null.
static std::wstring SkinKey(LPCTSTR xmlOrFile) {
    const wchar_t* p = xmlOrFile;
    while (*p == L' ' || *p == L'\r' || *p == L'\n' || *p == L'\t') ++p;
    if (*p == L'<') return std::wstring();  // markup text, not a file
    std::wstring key = JoinResourcePath(xmlOrFile);
    for (auto& c : key) c = (wchar_t)towlower(c == L'/' ? L'\\' : c);
    return key;
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, STRINGorID type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
    // Only markup text and files: resource types other than "xml" are not supported.
    if (HIWORD(type.m_lpstr) != 0 && _wcsicmp(type.m_lpstr, L"xml") != 0) return nullptr;
    // By Win32 convention a pointer whose high word is 0 is an integer resource id, not a string,
    // and must not be read as text.
    if (HIWORD(xml.m_lpstr) == 0) return nullptr;
    if (!m_xml.Load(xml.m_lpstr)) return nullptr;
    std::wstring key = SkinKey(xml.m_lpstr);
    // Markup text has no file identity, so nothing is pushed for it.
    if (key.empty()) return Create(pCallback, pManager, pParent);
    // The key stays on the stack for exactly as long as this skin's controls are being built,
    // nested includes among them. Push and pop must remain paired.
    IncludeStack().push_back(key);
    CControlUI* root = Create(pCallback, pManager, pParent);
    IncludeStack().pop_back();
    return root;
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager, CControlUI* pParent) {
    m_pCallback = pCallback;
    // Needs an earlier successful load; without one there is no root and the result is nullptr.
    const CMarkupNode* root = m_xml.GetRoot();
    if (!root) return nullptr;
    if (root->GetName() == L"Window") {
        // Without a manager the window settings, fonts, images and defaults are skipped, but the
        // control tree below is still built.
        if (pManager) {
            for (int i = 0; i < root->GetAttributeCount(); ++i) {
                std::wstring n = root->GetAttributeName(i);
                LPCTSTR v = root->GetAttributeValue(i);
                if (n == L"size") { SIZE s = ParseSize(v); pManager->SetInitSize(s.cx, s.cy); }
                else if (n == L"sizebox") { RECT r = ParseRect(v); pManager->SetSizeBox(r); }
                else if (n == L"caption") { RECT r = ParseRect(v); pManager->SetCaptionRect(r); }
                else if (n == L"roundcorner") { SIZE s = ParseSize(v); pManager->SetRoundCorner(s.cx, s.cy); }
                else if (n == L"mininfo") { SIZE s = ParseSize(v); pManager->SetMinInfo(s.cx, s.cy); }
                else if (n == L"maxinfo") { SIZE s = ParseSize(v); pManager->SetMaxInfo(s.cx, s.cy); }
                else if (n == L"defaultfontcolor") pManager->SetDefaultFontColor(ParseColor(v));
                else if (n == L"disabledfontcolor") pManager->SetDefaultDisabledColor(ParseColor(v));
                else if (n == L"linkfontcolor") pManager->SetDefaultLinkFontColor(ParseColor(v));
                else if (n == L"selectedcolor") pManager->SetDefaultSelectedBkColor(ParseColor(v));
            }
            // A full pass over the resources comes before any control is parsed, so class defaults
            // apply wherever they stand in the document.
            for (int i = 0; i < root->GetChildCount(); ++i) {
                const CMarkupNode* c = root->GetChild(i);
                std::wstring n = c->GetName().Str();
                if (n == L"Font") {
                    LPCTSTR id = c->GetAttributeValue(L"id");
                    LPCTSTR name = c->GetAttributeValue(L"name");
                    int size = ParseInt(c->GetAttributeValue(L"size"));
                    bool bold = ParseBool(c->GetAttributeValue(L"bold"));
                    bool underline = ParseBool(c->GetAttributeValue(L"underline"));
                    bool italic = ParseBool(c->GetAttributeValue(L"italic"));
                    // A font needs a name and a positive size. The id is optional: without one the
                    // entry can still become the default font.
                    if (!name || size <= 0) continue;
                    if (id) pManager->AddFont(ParseInt(id), name, size, bold, underline, italic);
                    if (ParseBool(c->GetAttributeValue(L"default")))
                        pManager->SetDefaultFont(name, size, bold, underline, italic);
                } else if (n == L"Image") {
                    LPCTSTR name = c->GetAttributeValue(L"name");
                    if (name) pManager->AddImage(name);
                } else if (n == L"Default") {
                    LPCTSTR name = c->GetAttributeValue(L"name");
                    LPCTSTR value = c->GetAttributeValue(L"value");
                    if (name && value) pManager->AddDefaultAttributeList(name, value);
                }
            }
        }
        // The window's single control element is the root.
        for (int i = 0; i < root->GetChildCount(); ++i) {
            const CMarkupNode* c = root->GetChild(i);
            std::wstring n = c->GetName().Str();
            if (n == L"Font" || n == L"Image" || n == L"Default") continue;
            // The first element that is not a resource wins; siblings after it are not built.
            return Parse(c, pParent, pManager);
        }
        // A skin holding just resources ends here. Including one is still useful: the manager has
        // its fonts and defaults, and Parse skips the null child.
        return nullptr;
    }
    return Parse(root, pParent, pManager);
}

CControlUI* CDialogBuilder::CreateBuiltinControl(LPCTSTR cls) {
    // Matching is exact and case-sensitive. nullptr lets Parse ask the callback next; otherwise
    // the caller owns the new control.
    if (!cls) return nullptr;
    std::wstring n = cls;
    if (n == L"Control") return new CControlUI;
    if (n == L"Container") return new CContainerUI;
    if (n == L"VerticalLayout") return new CVerticalLayoutUI;
    if (n == L"HorizontalLayout") return new CHorizontalLayoutUI;
    if (n == L"TabLayout") return new CTabLayoutUI;
    if (n == L"Label") return new CLabelUI;
    if (n == L"Text") return new CTextUI;
    if (n == L"Button") return new CButtonUI;
    if (n == L"Option") return new COptionUI;
    if (n == L"Edit") return new CEditUI;
    if (n == L"RichEdit") return new CRichEditUI;
    if (n == L"ScrollBar") return new CScrollBarUI;
    if (n == L"List") return new CListUI;
    // Two element names lead to the same class, here and for the DeskList pair below.
    if (n == L"ListElement") return new CListLabelElementUI;
    if (n == L"ListLabelElement") return new CListLabelElementUI;
    if (n == L"ListContainerElement") return new CListContainerElementUI;
    if (n == L"Combo") return new CComboUI;
    if (n == L"ActiveX") return new CActiveXUI;
    if (n == L"DeskList" || n == L"DeskListUI") return new DeskListUI;
    return nullptr;
}

// Packs the attributes in document order into one string, which CControlUI::SetManager unpacks and
// replays later.
static std::wstring OwnAttributes(const CMarkupNode* node) {
    std::vector<std::pair<std::wstring, std::wstring>> attrs;
    for (int i = 0; i < node->GetAttributeCount(); ++i)
        attrs.emplace_back(node->GetAttributeName(i), node->GetAttributeValue(i));
    return PackAttributes(attrs);
}

CControlUI* CDialogBuilder::Parse(const CMarkupNode* node, CControlUI* pParent, CPaintManagerUI* pManager) {
    std::wstring cls = node->GetName().Str();
    if (cls == L"Include") {
        // <Include source="other.xml" />: the root of another skin.
        LPCTSTR src = node->GetAttributeValue(L"source");
        // A skin that includes itself (directly or in a cycle) must not recurse forever.
        static int depth = 0;
        // The counter is shared by nested builders, so it measures the whole include chain. It
        // also stops cycles the stack cannot see, such as an Include whose source is markup text.
        if (!src || depth >= 16) return nullptr;
        // A skin that includes a skin being built (itself or one that includes it) is a
        // cycle: refused at once, since several includes of itself would be built
        // exponentially often before the depth limit.
        std::wstring key = SkinKey(src);
        auto& stack = IncludeStack();
        // If A includes B and B includes A, the stack holds A and B when A turns up again, and
        // that include yields nothing.
        if (!key.empty() && std::find(stack.begin(), stack.end(), key) != stack.end()) return nullptr;
        ++depth;
        // A separate builder is required: loading into m_xml would release the tree whose nodes
        // are being walked here.
        CDialogBuilder sub;
        CControlUI* c = sub.Create(src, (UINT)0, m_pCallback, pManager, pParent);
        --depth;
        return c;
    }
    CControlUI* c = CreateBuiltinControl(cls.c_str());
    // Asked after the built-in names, so a callback can add elements but not replace built-in
    // ones.
    if (!c && m_pCallback) c = m_pCallback->CreateControl(cls.c_str());
    if (!c) return nullptr;  // unknown element: skipped with its children
    // Class defaults first, then the element's attributes in document order.
    LPCTSTR defaults = pManager ? pManager->GetDefaultAttributeList(cls.c_str()) : nullptr;
    // The order gives the element's own attributes the last word over its class defaults.
    if (defaults) c->ApplyAttributeList(defaults);
    for (int i = 0; i < node->GetAttributeCount(); ++i) c->SetAttribute(node->GetAttributeName(i), node->GetAttributeValue(i));
    // Class defaults live in the manager. Without one, the class name and attributes are kept so
    // that SetManager can apply defaults later and then restore these values.
    if (!pManager) {
        c->m_sDeferredClass = cls.c_str();
        c->m_sDeferredAttrs = OwnAttributes(node).c_str();
    }
    // Children in document order (index order = document order).
    IContainerUI* container = static_cast<IContainerUI*>(c->GetInterface(L"IContainer"));
    for (int i = 0; i < node->GetChildCount(); ++i) {
        const CMarkupNode* child = node->GetChild(i);
        CControlUI* cc = Parse(child, c, pManager);
        // Unknown elements, refused includes and resource-only skins arrive as nullptr; the
        // remaining children are still built.
        if (!cc) continue;
        // Add takes the finished child with its whole subtree. A parent without IContainer cannot
        // hold it, so it is deleted instead of leaking. GetInterface returns a void pointer, so
        // its "IContainer" answer must already be an IContainerUI pointer.
        if (container) container->Add(cc);
        else delete cc;
    }
    if (pParent == nullptr && pManager == nullptr) return c;
    return c;
}

} // namespace DuiLib
