#include "family/ui/FaceTable.h"

#include <windows.h>
#include <msxml.h>
#include <shlwapi.h>

#include <climits>
#include <cwchar>

#include "common/WinHandles.h"
#include "family/ui/ChatHelpers.h"

namespace FamilyUi {

namespace {

// The DOM document of the XML 3.0 library, asked for its document interface (the second
// version, which keeps every operation of the first).
const CLSID kDomDocument30 = {0xf6d90f11, 0x9c73, 0x11d3, {0xb3, 0x2e, 0x00, 0xc0, 0x4f, 0x99, 0x0b, 0xb4}};
const IID kIXMLDOMDocument = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIXMLDOMElement = {0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// A BSTR freed at the end of its scope.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* s) : m_s(SysAllocString(s)) {}
    ~Bstr() { SysFreeString(m_s); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_s; }
    BSTR* put() {
        SysFreeString(m_s);
        m_s = nullptr;
        return &m_s;
    }
    std::wstring str() const { return m_s ? std::wstring(m_s, SysStringLen(m_s)) : std::wstring(); }

private:
    BSTR m_s = nullptr;
};

// Decimal as the C library reads it (leading blanks, a sign, digits); nothing readable gives
// 0 and values beyond an int are held at its limits.
int Decimal(const std::wstring& text) {
    const long long v = wcstoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::wstring Attribute(IXMLDOMElement* element, const wchar_t* name) {
    Bstr attr(name);
    VARIANT value;
    VariantInit(&value);
    std::wstring out;
    if (element->getAttribute(attr.get(), &value) == S_OK && value.vt == VT_BSTR && value.bstrVal)
        out.assign(value.bstrVal, SysStringLen(value.bstrVal));
    VariantClear(&value);
    return out;
}

}  // namespace

int FaceTable::NumberFromFile(const std::wstring& file) {
    std::wstring name = file;
    const size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name = name.substr(0, dot);
    long long v = 0;
    for (wchar_t ch : name) {
        if (ch < L'0' || ch > L'9') return -1;
        v = v * 10 + (ch - L'0');
        if (v > INT_MAX) return -1;  // no face number is that large
    }
    return static_cast<int>(v);
}

void FaceTable::Clear() {
    itemWidth = itemHeight = zoomWidth = zoomHeight = rows = columns = 0;
    items.clear();
}

bool FaceTable::FaceAt(size_t index, markup::FaceEntry& out) const {
    const FaceItem* item = At(index);
    if (!item) return false;
    out.id = item->id;
    out.number = item->number;
    out.file.assign(item->file.begin(), item->file.end());  // UTF-16 either way
    return true;
}

bool FaceTable::Load(const std::wstring& path) {
    Clear();
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;

    zq::ComPtr<IXMLDOMDocument> doc;
    if (FAILED(CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument, doc.put_void())) ||
        !doc)
        return false;
    doc->put_async(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    // The document reads from a stream on the file: given the path, it would take it for a
    // URL, so a program folder with "%" or "#" in its name would read another file or none.
    zq::ComPtr<IStream> stream;
    if (FAILED(SHCreateStreamOnFileW(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, stream.put())) || !stream)
        return false;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UNKNOWN;
    source.punkVal = stream.get();  // borrowed: not cleared
    VARIANT_BOOL ok = VARIANT_FALSE;
    const HRESULT hr = doc->load(source, &ok);
    if (hr != S_OK || ok != VARIANT_TRUE) return false;

    Bstr query(L"/faceconfig");
    zq::ComPtr<IXMLDOMNode> rootNode;
    if (doc->selectSingleNode(query.get(), rootNode.put()) != S_OK || !rootNode) return true;
    auto root = rootNode.As<IXMLDOMElement>(kIXMLDOMElement);
    if (!root) return true;

    itemWidth = Decimal(Attribute(root.get(), L"item_width"));
    itemHeight = Decimal(Attribute(root.get(), L"item_height"));
    zoomWidth = Decimal(Attribute(root.get(), L"zoom_width"));
    zoomHeight = Decimal(Attribute(root.get(), L"zoom_height"));
    rows = Decimal(Attribute(root.get(), L"row"));
    columns = Decimal(Attribute(root.get(), L"col"));

    zq::ComPtr<IXMLDOMNodeList> children;
    if (root->get_childNodes(children.put()) != S_OK || !children) return true;
    long count = 0;
    children->get_length(&count);
    for (long i = 0; i < count; ++i) {
        zq::ComPtr<IXMLDOMNode> node;
        if (children->get_item(i, node.put()) != S_OK || !node) continue;
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        if (type != NODE_ELEMENT) continue;
        Bstr name;
        node->get_nodeName(name.put());
        if (name.str() != L"face") continue;
        auto element = node.As<IXMLDOMElement>(kIXMLDOMElement);
        if (!element) continue;
        auto item = std::make_unique<FaceItem>();
        item->id = Decimal(Attribute(element.get(), L"id"));
        item->tip = Attribute(element.get(), L"tip");
        const std::wstring relative = Attribute(element.get(), L"file");
        item->file = GetAppDir() + relative;
        item->number = NumberFromFile(relative);
        items.push_back(std::move(item));
    }
    return true;
}

}  // namespace FamilyUi
