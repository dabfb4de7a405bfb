/*
 * Joins path texts, converts them between the narrow and the wide form, and decides from their
 * components whether a path may be used under a folder. The narrow checks follow one route:
 * control bytes are refused first, then the text is converted, then the wide form is judged, and a
 * failure at any step refuses the text. IsPathInsideFolder weighs a whole path by counting depth,
 * while PackEntryPath holds each component below the first to the stricter IsPlainName. The code
 * page is one atomic value shared by IsLeadByte and both conversions, so changing it between two
 * calls can change how the same bytes are judged.
 */
#include "updater/PathText.h"

#include <atomic>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#endif

char* DuplicateString(const char* text) {
    if (!text) text = "";
    const std::size_t n = std::strlen(text);
    // One more than strlen, so the memcpy below brings the terminator along; the caller owns the
    // array.
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

bool CopyStringTo(const char* source, char* target, std::size_t targetSize) {
    if (!target || targetSize == 0) return false;
    if (!source) source = "";
    const std::size_t n = std::strlen(source);
    // Leaves room for the terminator. With targetSize 4, "abc" is copied whole and gives true;
    // "abcd" is cut to "abc" and gives false.
    const std::size_t take = n < targetSize ? n : targetSize - 1;
    std::memcpy(target, source, take);
    target[take] = '\0';
    return take == n;
}

namespace {

// Where a text ends once its trailing backslashes are gone. In narrow text a 0x5C may be the
// second byte of a character of the path code page, which stays.
std::size_t EndWithoutBackslashes(const std::wstring& a) {
    std::size_t end = a.size();
    while (end > 0 && a[end - 1] == L'\\') --end;
    return end;
}

// Scans forward because a 0x5C seen from the end could be the second half of a character. end
// moves only past characters that are kept, so a run of backslashes counts only if something
// follows it. In code page 936 the bytes 'a' 0x81 0x5C 0x5C give 3: the first 0x5C belongs to
// 0x81, the second is a trailing backslash.
std::size_t EndWithoutBackslashes(const std::string& a) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) ++i;
        else if (a[i] == '\\') continue;
        end = i + 1;
    }
    return end;
}

// Serves both string types; the overloads of EndWithoutBackslashes supply the one difference.
// "C:\g\" and "\data\x" give "C:\g\data\x". The start of b needs no lead byte test, since its
// first byte always begins a character.
template <class S>
S Combine(const S& a, const S& b) {
    if (b.empty()) return a;
    const std::size_t end = EndWithoutBackslashes(a);
    std::size_t start = 0;
    while (start < b.size() && b[start] == '\\') ++start;
    S out = a.substr(0, end);
    out += static_cast<typename S::value_type>('\\');
    return out + b.substr(start);
}

}  // namespace

std::string CombinePath(const std::string& a, const std::string& b) { return Combine(a, b); }
std::wstring CombinePath(const std::wstring& a, const std::wstring& b) { return Combine(a, b); }

std::string PathFromFirstBackslash(const std::string& path) {
    const std::size_t pos = path.find('\\');
    return pos == std::string::npos ? std::string() : path.substr(pos);
}

namespace {

#ifdef _WIN32
std::atomic<unsigned> g_codePage{CP_ACP};
#else
std::atomic<unsigned> g_codePage{936};

// iconv in place of the system's conversion; a code page n is the converter "CPn".
bool Iconv(const char* to, const char* from, const char* in, std::size_t inBytes, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Room for the widest growth expected here, one input byte becoming a 4-byte wchar_t, plus
    // some spare. iconv lowers room by what it writes, so the resize below keeps exactly the bytes
    // produced.
    out.assign(inBytes * 4 + 16, '\0');
    char* src = const_cast<char*>(in);
    char* dst = &out[0];
    std::size_t left = inBytes, room = out.size();
    const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // Input left over counts as failure too, so a partly converted text is never passed on as a
    // whole one.
    if (rc == static_cast<std::size_t>(-1) || left != 0) return false;
    out.resize(out.size() - room);
    return true;
}

std::string CodePageName(unsigned cp) {
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", cp);
    return name;
}
#endif

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Gives at least one part, and an empty part wherever separators touch or end the path: "a\\b"
// with two backslashes becomes "a", "", "b". IsPathInsideFolder reads the empty part as the same
// folder; PackEntryPath refuses it.
std::vector<std::wstring> Split(const std::wstring& path) {
    std::vector<std::wstring> parts(1);
    for (wchar_t c : path) {
        if (IsSeparator(c)) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

bool HasControl(const std::wstring& text) {
    for (wchar_t c : text)
        if (static_cast<unsigned>(c) < 0x20) return true;
    return false;
}

// What the system keeps of a component: trailing dots and blanks go.
std::wstring Trimmed(const std::wstring& part) {
    std::size_t end = part.size();
    while (end > 0 && (part[end - 1] == L'.' || part[end - 1] == L' ')) --end;
    return part.substr(0, end);
}

}  // namespace

unsigned SetPathCodePage(unsigned codePage) { return g_codePage.exchange(codePage); }
unsigned PathCodePage() { return g_codePage.load(); }

// Judges a byte on its own, so it is meaningful only at the start of a character; callers must
// walk the text from its beginning and skip the second byte.
bool IsLeadByte(unsigned char c) {
#ifdef _WIN32
    return IsDBCSLeadByteEx(g_codePage.load(), c) != FALSE;
#else
    switch (g_codePage.load()) {
        case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        case 936: case 949: case 950: return c >= 0x81 && c <= 0xFE;
        default: return false;
    }
#endif
}

bool AnsiToWide(const std::string& text, std::wstring& out) {
    out.clear();
    // Empty text is valid but must be answered here, because MultiByteToWideChar reports a length
    // of 0 as an error.
    if (text.empty()) return true;
#ifdef _WIN32
    // Read once, so measuring and converting use the same code page even if SetPathCodePage is
    // called in between.
    const unsigned cp = g_codePage.load();
    const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &out[0], n) == n;
#else
    std::string bytes;
    if (!Iconv("WCHAR_T", CodePageName(g_codePage.load()).c_str(), text.data(), text.size(), bytes)) return false;
    out.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    return true;
#endif
}

std::string WideToAnsi(const std::wstring& text) {
    if (text.empty()) return std::string();
#ifdef _WIN32
    const unsigned cp = g_codePage.load();
    const int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
#else
    std::string out;
    const std::string to = CodePageName(g_codePage.load()) + "//TRANSLIT";
    if (Iconv(to.c_str(), "WCHAR_T", reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), out))
        return out;
    // When the conversion fails as a whole, the result still has one '?' for each wide character.
    return std::string(text.size(), '?');
#endif
}

bool HasControlBytes(const std::string& text) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // pass for control bytes.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

// Looks only at what precedes the first dot, without trailing blanks, and ignores ASCII case.
// "com1.txt" becomes "com1", loses its digit and matches COM; "CON1" also loses its digit but is
// then compared with COM and LPT only, so it is an ordinary name.
bool IsDeviceName(const std::wstring& component) {
    std::wstring base = component.substr(0, component.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    // The system also counts the superscript digits one, two and three as port numbers.
    const bool portDigit = base.size() == 4 && ((base[3] >= L'0' && base[3] <= L'9') || base[3] == 0xB9 ||
                                                base[3] == 0xB2 || base[3] == 0xB3);
    if (portDigit) base.resize(3);
    std::string upper;
    for (wchar_t c : base) {
        // The names compared below are pure ASCII. A superscript port digit has already been cut
        // off by the resize, so it does not end up here.
        if (c > 0x7F) return false;
        upper += static_cast<char>(c >= L'a' && c <= L'z' ? c - 32 : c);
    }
    if (portDigit) return upper == "COM" || upper == "LPT";
    return upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
           upper == "CONOUT$";
}

// Depth counts the folders below the start. "a\..\b" runs 1, 0, 1 and is accepted; "a\.." ends at
// 0 and is refused as the folder itself.
bool IsPathInsideFolder(const std::wstring& relative) {
    if (HasControl(relative) || relative.find(L':') != std::wstring::npos) return false;
    if (relative.size() >= 2 && IsSeparator(relative[0]) && IsSeparator(relative[1])) return false;
    const std::wstring rest = !relative.empty() && IsSeparator(relative[0]) ? relative.substr(1) : relative;
    int depth = 0;
    for (const std::wstring& part : Split(rest)) {
        if (IsDeviceName(part)) return false;
        if (!Trimmed(part).empty()) {
            ++depth;
        } else if (part.find(L"..") != std::wstring::npos) {   // "..", "...", ".. " climb
            // Tested at each step, not just at the end: "..\a\b" would finish at 1 although it
            // left the folder on the way.
            if (--depth < 0) return false;
        }   // "", ".", ". .", " ": the folder it stands in
    }
    return depth > 0;   // the folder itself is not a path inside it
}

bool IsPathInsideFolder(const std::string& relative) {
    std::wstring wide;
    return !HasControlBytes(relative) && AnsiToWide(relative, wide) && IsPathInsideFolder(wide);
}

// Joins the same wide string that was checked, with no second conversion that could read the bytes
// differently. out stays empty on refusal.
bool JoinInsideFolder(const std::wstring& folder, const std::string& relative, std::wstring& out) {
    out.clear();
    std::wstring wide;
    if (HasControlBytes(relative) || !AnsiToWide(relative, wide) || !IsPathInsideFolder(wide)) return false;
    out = CombinePath(folder, wide);
    return true;
}

bool JoinInsideFolder(const std::string& folder, const std::string& relative, std::string& out) {
    out.clear();
    if (!IsPathInsideFolder(relative)) return false;
    out = CombinePath(folder, relative);
    return true;
}

bool IsPlainName(const std::wstring& name) {
    // The test for empty must come first, since back() below needs at least one character.
    if (name.empty() || HasControl(name) || IsDeviceName(name)) return false;
    if (name.back() == L'.' || name.back() == L' ') return false;
    for (wchar_t c : name)
        if (IsSeparator(c) || c == L':') return false;
    return true;
}

bool IsPlainFileName(const std::string& name) {
    std::wstring wide;
    return !HasControlBytes(name) && AnsiToWide(name, wide) && IsPlainName(wide);
}

// "Data\Map/A.TXT" gives "map\a.txt", and "Data" alone gives true with an empty rel. Names
// differing only in ASCII case or in the kind of separator below the first component therefore
// give the same rel. It is assigned only after the last component has passed, so a refused name
// leaves it empty.
bool PackEntryPath(const std::string& name, std::wstring& rel) {
    rel.clear();
    std::wstring wide;
    if (name.empty() || HasControlBytes(name) || !AnsiToWide(name, wide)) return false;
    if (IsSeparator(wide[0]) || wide.find(L':') != std::wstring::npos) return false;
    const std::vector<std::wstring> parts = Split(wide);
    std::wstring out;
    for (std::size_t i = 1; i < parts.size(); ++i) {   // parts[0] is the packed folder's name
        if (!IsPlainName(parts[i])) return false;
        if (!out.empty()) out += L'\\';
        for (wchar_t c : parts[i]) out += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    }
    rel = out;
    return true;
}

bool IsSafePackEntryName(const std::string& name) {
    std::wstring rel;
    return PackEntryPath(name, rel);
}
