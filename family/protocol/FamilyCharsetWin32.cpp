// The family texts' conversions through the system: UTF-8 strictly, the ANSI side in the
// process's ANSI code page (936 on the Chinese systems and Wine prefixes this runs on).
#include <windows.h>

#include "family/protocol/FamilyText.h"

namespace {

class Win32Charset : public IFamilyCharset {
public:
    bool Utf8ToWide(const char* text, size_t size, std::u16string& out) const override {
        return ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, text, size, out);
    }
    bool AnsiToWide(const char* text, size_t size, std::u16string& out) const override {
        return ToWide(CP_ACP, 0, text, size, out);
    }
    bool WideToAnsi(const std::u16string& text, std::string& out) const override {
        return FromWide(CP_ACP, 0, text, out);
    }
    bool WideToUtf8(const std::u16string& text, std::string& out) const override {
        return FromWide(CP_UTF8, WC_ERR_INVALID_CHARS, text, out);
    }

private:
    // One call each way, into room for the longest result: a byte never gives more than one
    // UTF-16 unit, and a unit never more than three bytes (UTF-8; two in code page 936). A family
    // list converts four fields of each of up to 10,000 families.
    static bool ToWide(UINT cp, DWORD flags, const char* text, size_t size, std::u16string& out) {
        out.clear();
        if (size == 0) return true;
        if (size > 0x7FFFFFFF) return false;
        out.resize(size);
        const int n = MultiByteToWideChar(cp, flags, text, int(size), reinterpret_cast<wchar_t*>(&out[0]), int(size));
        out.resize(n > 0 ? size_t(n) : 0);
        return n > 0;
    }
    static bool FromWide(UINT cp, DWORD flags, const std::u16string& text, std::string& out) {
        out.clear();
        if (text.empty()) return true;
        if (text.size() > 0x7FFFFFFF / 3) return false;
        const auto* w = reinterpret_cast<const wchar_t*>(text.data());
        const int room = int(text.size() * 3);
        out.resize(size_t(room));
        const int n = WideCharToMultiByte(cp, flags, w, int(text.size()), &out[0], room, nullptr, nullptr);
        out.resize(n > 0 ? size_t(n) : 0);
        return n > 0;
    }
};

}  // namespace

const IFamilyCharset& SystemFamilyCharset() {
    static const Win32Charset charset;
    return charset;
}
