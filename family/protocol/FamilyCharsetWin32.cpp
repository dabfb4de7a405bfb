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
    static bool ToWide(UINT cp, DWORD flags, const char* text, size_t size, std::u16string& out) {
        out.clear();
        if (size == 0) return true;
        if (size > 0x7FFFFFFF) return false;
        const int n = MultiByteToWideChar(cp, flags, text, int(size), nullptr, 0);
        if (n <= 0) return false;
        out.resize(size_t(n));
        return MultiByteToWideChar(cp, flags, text, int(size), reinterpret_cast<wchar_t*>(&out[0]), n) == n;
    }
    static bool FromWide(UINT cp, DWORD flags, const std::u16string& text, std::string& out) {
        out.clear();
        if (text.empty()) return true;
        if (text.size() > 0x7FFFFFFF) return false;
        const auto* w = reinterpret_cast<const wchar_t*>(text.data());
        const int n = WideCharToMultiByte(cp, flags, w, int(text.size()), nullptr, 0, nullptr, nullptr);
        if (n <= 0) return false;
        out.resize(size_t(n));
        return WideCharToMultiByte(cp, flags, w, int(text.size()), &out[0], n, nullptr, nullptr) == n;
    }
};

}  // namespace

const IFamilyCharset& SystemFamilyCharset() {
    static const Win32Charset charset;
    return charset;
}
