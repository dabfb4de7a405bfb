/*
 * Turns hall scripts into steps, and steps into the bytes sent on the link. ParseHallScript cuts
 * the text at blanks and gives each word to ParseHallStep, which reads VERB[:ARGUMENTS][@SECONDS]
 * and fills one HallStep. HallStepMessage later builds the message from that step and the current
 * init fields, and HallLogLine formats messages for the log. Separators are found before %XX is
 * decoded, so a separator inside a name or text has to be escaped. The parsers return false with a
 * reason in the optional error string.
 */
#include "testing/peers/hall/HallScript.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts a whole number within min and max and leaves *out untouched otherwise. Base 0 lets the
// prefix choose: 0x10 is 16, and 010 is octal 8.
bool Number(const std::string& text, long long min, long long max, long long* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // errno catches values beyond long long, and *end catches trailing text such as 12x.
    if (errno || *end || v < min || v > max) return false;
    *out = v;
    return true;
}

// Keeps empty fields: "a,,b" gives three parts, and an empty text gives one empty part, not none.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX stands for the byte XX; anything else is itself.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs two hex digits after the percent sign, so "%41" becomes "A" while "50%" and "%4"
        // stay as they are.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Returns false so that a caller can set the reason and leave in one statement.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

bool ParseWeb(const std::string& rest, HallStep* step) {
    // The first bar ends the title, so a bar in the title must be written %7C; later bars belong
    // to the URL.
    const size_t bar = rest.find('|');
    if (bar == std::string::npos) return false;
    step->title = Unescape(rest.substr(0, bar));
    step->url = Unescape(rest.substr(bar + 1));
    return true;
}

}  // namespace

// Returns false for an unknown key or a bad number and then leaves the fields unchanged.
// ParseHallStep uses it to check a change, RunStep to carry it out.
bool ApplyInitChange(HallInitFields* f, const std::string& key, const std::string& value) {
    long long n = 0;
    // The range covers both signed and unsigned spellings of 32 bits: -1 and 4294967295 both end
    // up as -1 in the int32_t fields.
    const bool number = Number(value, INT32_MIN, UINT32_MAX, &n);
    // The text keys come before the number test, so a nick such as "Anna" is not refused.
    if (key == "nick") f->nickName = Utf8ToUtf16(Unescape(value));
    else if (key == "ip") f->familySrvIp = Unescape(value);
    else if (!number) return false;
    else if (key == "user") f->userId = int32_t(n);
    else if (key == "vip") f->vipLevel = int32_t(n);
    else if (key == "port") f->familySrvPort = int32_t(n);
    else if (key == "area") f->areaId = int32_t(n);
    else if (key == "agency") f->agencyId = int32_t(n);
    else return false;
    return true;
}

bool ParseHallStep(const std::string& input, HallStep* step, std::string* error) {
    *step = HallStep();
    std::string text = input;
    // The last @ starts the time, so an @ within an argument must be written %40. In
    // "init:nick=a@b" the "b" would be read as a time and refused.
    const size_t at = text.rfind('@');
    if (at != std::string::npos) {
        const std::string when = text.substr(at + 1);
        char* end = nullptr;
        const double seconds = std::strtod(when.c_str(), &end);
        // The negated comparison also refuses NaN, which strtod accepts as text. The upper limit
        // is one day.
        if (when.empty() || *end || !(seconds >= 0) || seconds > 86400)
            return Fail(error, "bad time in \"" + input + "\"");
        // Adding 0.5 rounds to the nearest millisecond: 1.0007 s gives 1001, not 1000.
        step->atMs = static_cast<int64_t>(seconds * 1000 + 0.5);
        text.resize(at);
    }
    // Only the first colon separates the verb, so the colons of a URL stay in the rest. Without a
    // colon the whole text is the verb.
    const size_t colon = text.find(':');
    const std::string verb = text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    long long a = 0, b = 0, c = 0, d = 0;
    if (verb == "init") {
        step->kind = HallStep::kInit;
        // A throwaway set of fields: trying each change on it reports a bad key or number while
        // parsing, before any step runs.
        HallInitFields probe;
        if (!rest.empty()) {
            // A comma inside a nick must be %2C, as in "init:nick=A%2CB,vip=3", which gives two
            // changes.
            for (const std::string& pair : Split(rest, ',')) {
                const size_t eq = pair.find('=');
                if (eq == std::string::npos) return Fail(error, "init change without '=': " + pair);
                step->initChanges.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
                if (!ApplyInitChange(&probe, pair.substr(0, eq), pair.substr(eq + 1)))
                    return Fail(error, "bad init change: " + pair);
            }
        }
        return true;
    }
    if (verb == "show" || verb == "hide" || verb == "quit" || verb == "cmd") {
        step->kind = HallStep::kShow;
        // Split would give one empty field for an empty rest, so plain "show" needs its own empty
        // list to count as having no position.
        const std::vector<std::string> v = rest.empty() ? std::vector<std::string>() : Split(rest, ',');
        // Counts the fields used up before the position: "show:10,20" starts at 0, while
        // "cmd:7,10,20" takes 7 as the command and starts at 1.
        size_t i = 0;
        if (verb == "cmd") {
            if (v.empty() || !Number(v[0], 0, 255, &a)) return Fail(error, "cmd needs a byte: " + input);
            step->command = uint8_t(a);
            i = 1;
        } else {
            step->command = verb == "show" ? kShowCmdShow : verb == "hide" ? kShowCmdHide : kShowCmdQuit;
        }
        if (v.size() == i + 2) {
            if (!Number(v[i], INT32_MIN, INT32_MAX, &b) || !Number(v[i + 1], INT32_MIN, INT32_MAX, &c))
                return Fail(error, "bad position: " + input);
            step->x = int32_t(b);
            // With no position given, x and y keep the defaults of a fresh HallStep.
            step->y = int32_t(c);
        } else if (v.size() != i) {
            return Fail(error, "a position is x,y: " + input);
        }
        return true;
    }
    if (verb == "web" || verb == "webcmd") {
        step->kind = HallStep::kWeb;
        step->command = 1;
        std::string page = rest;
        if (verb == "webcmd") {
            // webcmd puts its byte before a second colon: "webcmd:7:News|http:..." has command 7
            // and title "News". Plain web uses command 1.
            const size_t sep = rest.find(':');
            if (sep == std::string::npos || !Number(rest.substr(0, sep), 0, 255, &a))
                return Fail(error, "webcmd needs a byte: " + input);
            step->command = uint8_t(a);
            page = rest.substr(sep + 1);
        }
        if (!ParseWeb(page, step)) return Fail(error, "a page is title|url: " + input);
        return true;
    }
    if (verb == "raw") {
        step->kind = HallStep::kRaw;
        const std::vector<std::string> v = Split(rest, ',');
        // LEN is capped at 16777216 bytes because HallStepMessage allocates a body of that length.
        if ((v.size() != 3 && v.size() != 4) || !Number(v[0], 0, UINT32_MAX, &a) ||
            !Number(v[1], 0, UINT32_MAX, &b) || !Number(v[2], 0, 1 << 24, &c) ||
            (v.size() == 4 && !Number(v[3], 0, UINT32_MAX, &d)))
            return Fail(error, "raw is MAIN,SUB,LEN[,SIZE]: " + input);
        step->mainId = uint32_t(a);
        step->subId = uint32_t(b);
        step->bodyLength = uint32_t(c);
        step->sizeGiven = v.size() == 4;
        // The size normally counts the 24-byte head as well, so LEN 8 gives 32. A fourth field
        // replaces it and may contradict the real length, which makes malformed messages possible.
        step->messageSize = step->sizeGiven ? uint32_t(d) : uint32_t(24 + c);
        return true;
    }
    if (verb == "hex") {
        step->kind = HallStep::kBytes;
        // The even length checked here lets the loop read rest[i + 1] without passing the end.
        if (rest.size() % 2) return Fail(error, "hex needs pairs of digits: " + input);
        for (size_t i = 0; i < rest.size(); i += 2) {
            if (HexDigit(rest[i]) < 0 || HexDigit(rest[i + 1]) < 0) return Fail(error, "not hex: " + input);
            step->bytes.push_back(uint8_t(HexDigit(rest[i]) * 16 + HexDigit(rest[i + 1])));
        }
        return true;
    }
    if (verb == "keepalive") {
        step->kind = HallStep::kKeepAlive;
        if (rest == "echo") step->keepAlive = KeepAliveMode::kEcho;
        else if (rest == "silent") step->keepAlive = KeepAliveMode::kSilent;
        else {
            char* end = nullptr;
            const double seconds = std::strtod(rest.c_str(), &end);
            // Zero is refused, as ReceiveLoop sends beats only for a period above 0; NaN fails the
            // same test.
            if (rest.empty() || *end || !(seconds > 0) || seconds > 3600)
                return Fail(error, "keepalive is echo, silent or seconds: " + input);
            step->keepAlive = KeepAliveMode::kEvery;
            step->periodMs = static_cast<int>(seconds * 1000 + 0.5);
        }
        return true;
    }
    if (verb == "shot") {
        step->kind = HallStep::kShot;
        step->title = rest;
        // Refuses path separators, drive colons, the other characters Windows forbids in names,
        // and a leading dot, so the name cannot lead to another folder.
        if (rest.empty() || rest.find_first_of("\\/:*?\"<>|") != std::string::npos || rest[0] == '.')
            return Fail(error, "a shot needs a plain file name: " + input);
        return true;
    }
    if (verb == "click" || verb == "dblclick" || verb == "drag") {
        const bool drag = verb == "drag";
        step->kind = drag ? HallStep::kDrag : verb == "click" ? HallStep::kClick : HallStep::kDoubleClick;
        const std::vector<std::string> v = Split(rest, ',');
        if (v.size() != (drag ? 4u : 2u) || !Number(v[0], INT32_MIN, INT32_MAX, &a) ||
            !Number(v[1], INT32_MIN, INT32_MAX, &b) ||
            (drag && (!Number(v[2], INT32_MIN, INT32_MAX, &c) || !Number(v[3], INT32_MIN, INT32_MAX, &d))))
            return Fail(error, verb + (drag ? " is X,Y,X2,Y2: " : " is X,Y: ") + input);
        // For a click or double click c and d are still 0, so x2 and y2 are 0 too.
        step->x = int32_t(a);
        step->y = int32_t(b);
        step->x2 = int32_t(c);
        step->y2 = int32_t(d);
        return true;
    }
    if (verb == "move") {
        step->kind = HallStep::kMove;
        // The name may hold commas: the position is the last two fields.
        const std::vector<std::string> v = Split(rest, ',');
        // At least three fields are needed: one or more for the name and two for the position.
        if (v.size() < 3 || !Number(v[v.size() - 2], INT32_MIN, INT32_MAX, &a) ||
            !Number(v.back(), INT32_MIN, INT32_MAX, &b))
            return Fail(error, "move is NAME,X,Y: " + input);
        // Finds the comma before the last one. In "a,b,10,20" the commas stand at 1, 3 and 6, so
        // the cut is at 3 and the name is "a,b".
        const size_t cut = rest.rfind(',', rest.rfind(',') - 1);
        step->title = Unescape(rest.substr(0, cut));
        if (step->title.empty()) return Fail(error, "move needs a window name: " + input);
        step->x = int32_t(a);
        step->y = int32_t(b);
        return true;
    }
    if (verb == "type") {
        step->kind = HallStep::kType;
        // Blanks separate steps in a script, so a blank in the text is written %20.
        step->title = Unescape(rest);
        if (step->title.empty()) return Fail(error, "type needs a text: " + input);
        return true;
    }
    // A close with arguments does not match and ends up as an unknown step.
    if (verb == "close" && rest.empty()) {
        step->kind = HallStep::kClose;
        return true;
    }
    return Fail(error, "unknown step \"" + input + "\"");
}

// Appends to *steps and stops at the first bad step, leaving those parsed before it in the list.
// An empty or blank script succeeds and adds nothing.
bool ParseHallScript(const std::string& text, std::vector<HallStep>* steps, std::string* error) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::strchr(" \t\r\n", text[i])) ++i;
        size_t end = i;
        while (end < text.size() && !std::strchr(" \t\r\n", text[end])) ++end;
        // False only after trailing blanks, where both indexes have reached the end of the text.
        if (end > i) {
            HallStep step;
            if (!ParseHallStep(text.substr(i, end - i), &step, error)) return false;
            steps->push_back(step);
        }
        i = end;
    }
    return true;
}

// Steps that carry no message, such as keep-alive, close and the input steps, give an empty
// vector; RunStep handles those before it gets here.
std::vector<uint8_t> HallStepMessage(const HallStep& step, const HallInitFields& fields) {
    switch (step.kind) {
    case HallStep::kInit: return BuildHallInit(fields);
    case HallStep::kShow: return BuildHallShow(step.command, step.x, step.y);
    case HallStep::kWeb: return BuildHallWeb(step.command, step.title, step.url);
    case HallStep::kRaw:
        // The body is bodyLength zero bytes; the declared size is passed separately, so the two
        // can differ.
        return BuildRawMessage(step.messageSize, step.mainId, step.subId,
                               std::vector<uint8_t>(step.bodyLength));
    case HallStep::kBytes: return step.bytes;
    default: return {};
    }
}

std::string HallLogLine(uint64_t ms, const std::vector<uint8_t>& m) {
    // Reads four bytes without a bounds check, so it is called only when the 24-byte head is
    // complete.
    auto le = [&](size_t at) {
        return uint32_t(m[at]) | (uint32_t(m[at + 1]) << 8) | (uint32_t(m[at + 2]) << 16) |
               (uint32_t(m[at + 3]) << 24);
    };
    // Large enough for the longest head: with a 20-digit time and 10-digit sub and size it takes
    // 76 characters and the terminator.
    char head[96];
    if (m.size() >= 24) {
        std::snprintf(head, sizeof head, "%llu ms main 0x%08X sub %u size %u body ",
                      static_cast<unsigned long long>(ms), le(4), le(8), le(0));
    } else {
        std::snprintf(head, sizeof head, "%llu ms short %u bytes ", static_cast<unsigned long long>(ms),
                      unsigned(m.size()));
    }
    std::string line = head;
    static const char digits[] = "0123456789abcdef";
    // Skips the head, whose fields are already printed, but dumps a short message from its first
    // byte.
    for (size_t i = m.size() >= 24 ? 24 : 0; i < m.size(); ++i) {
        // High half first, so the byte 0x1F is written "1f".
        line += digits[m[i] >> 4];
        line += digits[m[i] & 15];
    }
    return line;
}
