// The downloaded configuration and update list: any text parses, values are cut to the sizes
// the engine's buffers hold, and an entry the first pass lets run names only paths inside the
// game folder as the system resolves them, on a machine of any of three code pages.
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "updater/PathText.h"
#include "updater/UpdateList.h"

namespace {

// What the system receives of a value: a C string, so everything from the first NUL on is lost.
std::string AsReceived(const std::string& value) { return value.substr(0, value.find('\0')); }

// The machine's code page as the system reads narrow text: a lead byte and a valid trail byte
// are one character (a trail byte may be 0x5C or a letter); any other byte is a character of
// its own, so a lead byte before an invalid trail leaves that byte standing alone.
struct CodePageModel {
    unsigned cp;
    bool Lead(unsigned char c) const {
        if (cp == 936) return c >= 0x81 && c <= 0xFE;
        if (cp == 932) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        return false;
    }
    bool Trail(unsigned char c) const {
        if (cp == 936) return c >= 0x40 && c <= 0xFE && c != 0x7F;
        if (cp == 932) return c >= 0x40 && c <= 0xFC && c != 0x7F;
        return false;
    }
    // The text cut into components at the separator characters '\' and '/'.
    std::vector<std::string> Components(const std::string& text) const {
        std::vector<std::string> parts(1);
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (Lead(c) && i + 1 < text.size() && Trail(static_cast<unsigned char>(text[i + 1]))) {
                parts.back() += text.substr(i++, 2);
            } else if (c == '\\' || c == '/') {
                parts.emplace_back();
            } else {
                parts.back() += text[i];
            }
        }
        return parts;
    }
};

// A name the system opens as a device in any folder: CON, PRN, AUX, NUL, COM0-9, LPT0-9,
// CONIN$, CONOUT$, whatever follows a dot and with blanks before it. The port number may also
// be a superscript one, two or three, which only code page 1252 of the three can write.
bool OpensADevice(const std::string& component, const CodePageModel& model) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    if (base.size() != 4 || (base.rfind("COM", 0) != 0 && base.rfind("LPT", 0) != 0)) return false;
    const unsigned char digit = static_cast<unsigned char>(base[3]);
    return (digit >= '0' && digit <= '9') || (model.cp == 1252 && (digit == 0xB9 || digit == 0xB2 || digit == 0xB3));
}

// Resolves a path relative to the game folder the way the system does: a drive, a stream or a
// share leaves the folder; each component loses its trailing dots and blanks, "." and what
// trims to nothing name the folder they stand in, ".." (and what trims to nothing but held
// "..") climbs one folder. Inside means it never climbs above the folder and ends below it.
bool ResolvesInside(const std::string& path, const CodePageModel& model) {
    std::vector<std::string> parts = model.Components(path);
    if (parts.size() > 2 && parts[0].empty() && parts[1].empty()) return false;   // \\share
    if (parts.size() > 1 && parts[0].empty()) parts.erase(parts.begin());           // \path: from the folder
    int depth = 0;
    for (const std::string& part : parts) {
        if (part.find(':') != std::string::npos || OpensADevice(part, model)) return false;
        const size_t kept = part.find_last_not_of(". ");
        if (kept != std::string::npos) ++depth;
        else if (part.find("..") != std::string::npos && --depth < 0) return false;
    }
    return depth > 0;
}

// One name that the system keeps as it is, below the folder it is joined to.
bool IsOneName(const std::string& name, const CodePageModel& model) {
    const std::vector<std::string> parts = model.Components(name);
    if (parts.size() != 1 || name.empty() || name.back() == '.' || name.back() == ' ') return false;
    return name.find(':') == std::string::npos && !OpensADevice(name, model);
}

struct Restore {
    unsigned old = SetPathCodePage(936);
    ~Restore() { SetPathCodePage(old); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniDocument ini;
    ini.Parse(text);

    const std::string firstLine = text.substr(0, text.find_first_of("\r\n=")).substr(0, 32);
    for (const std::string& version : {std::string(), std::string("1.0.3"), std::string("other"), firstLine})
        FUZZ_CHECK(LookUpListUrl(ini, version).size() <= 998);

    Restore restore;
    for (unsigned cp : {936u, 932u, 1252u}) {
        SetPathCodePage(cp);
        const CodePageModel model{cp};
        if (IsPathInsideFolder(firstLine)) FUZZ_CHECK(ResolvesInside(AsReceived(firstLine), model));
        for (int n = 0; n < 256; ++n) {
            const ListEntry e = ReadListEntry(ini, n);
            if (e.action == 0 || e.action == -1) break;   // the end, or no such entry
            FUZZ_CHECK(e.srcfile.size() <= 999 && e.destfile.size() <= 259 && e.cmd.size() <= 259 &&
                       e.packName.size() <= 259 && e.md5.size() <= 64);
            std::string program, arguments;
            SplitCommandLine(e.destfile, program, arguments);
            FUZZ_CHECK(program.size() + arguments.size() <= e.destfile.size());
            if (!CheckListEntry(e).empty()) continue;
            FUZZ_CHECK(e.md5.empty() || IsMd5Hex(e.md5));
            const bool run = (e.action & 1) != 0, download = (e.action & 2) != 0;
            // Every path the entry hands to the system, as the system receives it.
            if (download || (run && e.cmd != "EXEC")) FUZZ_CHECK(ResolvesInside(AsReceived(e.destfile), model));
            if (run && e.cmd == "EXEC") {
                std::string receivedProgram, rest;
                SplitCommandLine(AsReceived(e.destfile), receivedProgram, rest);
                FUZZ_CHECK(ResolvesInside(receivedProgram, model));
            }
            if (run && (e.cmd == "MOVE" || e.cmd == "COPY" || e.cmd == "REN") && !e.srcfile.empty())
                FUZZ_CHECK(ResolvesInside(AsReceived(e.srcfile), model));
            if (run && e.cmd == "DEC" && !e.packName.empty()) {
                const std::string name = AsReceived(e.packName);
                FUZZ_CHECK(IsOneName(name, model) && IsOneName(PackBaseName(name), model));
            }
            std::wstring joined;
            if (download || (run && e.cmd != "EXEC")) {
                FUZZ_CHECK(JoinInsideFolder(std::wstring(L"C:\\Game"), e.destfile, joined));
                FUZZ_CHECK(joined.compare(0, 8, L"C:\\Game\\") == 0 && joined.find(L':', 8) == std::wstring::npos);
            }
        }
    }
    return 0;
}
