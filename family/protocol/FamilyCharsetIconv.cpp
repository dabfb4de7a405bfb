// The family texts' conversions in the native tree, through iconv, with the system's rules:
// strict UTF-8, code page 936 on the ANSI side, '?' for a character that page lacks.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "family/protocol/FamilyText.h"

namespace {

// One conversion; `replace` is written for an unconvertible input unit of `unit` bytes instead
// of failing.
bool Convert(const char* to, const char* from, const char* in, size_t size, std::string& out,
             const char* replace = nullptr, size_t unit = 0) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool ok = true;
    char buffer[1024];
    char* src = const_cast<char*>(in);
    size_t left = size;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, size_t(dst - buffer));
        if (r != size_t(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EILSEQ && replace && left >= unit) {
            // A surrogate pair is one character: skip both halves.
            size_t skip = unit;
            if (unit == 2 && left >= 4) {
                const unsigned hi = static_cast<unsigned char>(src[1]);
                if (hi >= 0xD8 && hi <= 0xDB) skip = 4;
            }
            out += replace;
            src += skip;
            left -= skip;
            continue;
        }
        ok = false;
        break;
    }
    iconv_close(cd);
    return ok;
}

std::u16string ToU16(const std::string& bytes) {
    std::u16string s(bytes.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(&s[0], bytes.data(), s.size() * 2);
    return s;
}

class IconvCharset : public IFamilyCharset {
public:
    bool Utf8ToWide(const char* text, size_t size, std::u16string& out) const override {
        std::string bytes;
        if (!Convert("UTF-16LE", "UTF-8", text, size, bytes)) return false;
        out = ToU16(bytes);
        return true;
    }
    bool AnsiToWide(const char* text, size_t size, std::u16string& out) const override {
        std::string bytes;
        if (!Convert("UTF-16LE", "CP936", text, size, bytes)) return false;
        out = ToU16(bytes);
        return true;
    }
    bool WideToAnsi(const std::u16string& text, std::string& out) const override {
        return Convert("CP936", "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2,
                       out, "?", 2);
    }
    bool WideToUtf8(const std::u16string& text, std::string& out) const override {
        return Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, out);
    }
};

}  // namespace

const IFamilyCharset& SystemFamilyCharset() {
    static const IconvCharset charset;
    return charset;
}
