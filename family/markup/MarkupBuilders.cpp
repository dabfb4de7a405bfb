/*
 * Builds the markup strings for chat messages by nesting small item builders. Decimal and
 * EscapeRunText supply the numbers and text, MakeTextItem wraps them in a styled item, and the two
 * layout functions join such items into whole lines. Nothing is kept between calls; the time comes
 * from the clock passed in.
 */
#include "family/markup/MarkupBuilders.h"

namespace markup {

Text Decimal(int64_t value, int width) {
    Text digits;
    // Negating in unsigned arithmetic keeps the lowest int64_t value from overflowing.
    uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v);
    // The sign counts towards the width, so -5 at width 3 gives "-05".
    const int sign = value < 0 ? 1 : 0;
    while (static_cast<int>(digits.size()) + sign < width) digits.insert(digits.begin(), u'0');
    return sign ? u"-" + digits : digits;
}

Text EscapeRunText(View text) {
    Text out;
    out.reserve(text.size() + 8);
    // The item's own quote stands before the text, so a leading ] would close the item too.
    if (!text.empty() && text[0] == u']') out += u' ';
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // A final quote needs no blank, since MakeTextItem's own quote follows it. Inside the
        // text, a"]b becomes a" ]b.
        if (text[i] != u'"' || i + 1 >= text.size()) continue;
        if (text[i + 1] == u']' || text.substr(i + 1, 3) == u")T#") out += u' ';
    }
    return out;
}

Text MakeTextItem(ColorRef colour, View text, int bold) {
    Text t = u"/t[\"#C(\"";
    // Red is the low byte: 0x0000FF gives 255,0,0.
    t += Decimal(colour & 0xFF) + u"," + Decimal(colour >> 8 & 0xFF) + u"," + Decimal(colour >> 16 & 0xFF);
    t += u"\")C##L(\"0\")L##B(\"" + Decimal(bold) + u"\")B##T(\"";
    t += EscapeRunText(text);
    t += u"\")T#\"]";
    return t;
}

Text MakeSpacesItem(int n) { return MakeTextItem(kColourSystem, Text(n > 0 ? n : 0, u' '), 0); }

Text MakeTimeItem(ColorRef colour, const IClock& clock) {
    const LocalTime t = clock.LocalNow();
    return MakeTextItem(colour, Decimal(t.hour, 2) + u":" + Decimal(t.minute, 2) + u":" + Decimal(t.second, 2), 0);
}

Text MakeLineBreakItem() { return MakeTextItem(kColourSystem, u"\r\n", 0); }

Text MakeFaceItem(int id) { return u"/f[\"" + Decimal(id, 3) + u"\"]"; }

Text MakeLocalPictureItem(View path) { return u"/c[\"" + Text(path) + u"\"]"; }

Text MakeWirePictureItem(int32_t id) { return u"/c[\"" + Decimal(id) + u"\"]"; }

// The path goes in verbatim; ResolveSink rejects quotes and turns slashes into backslashes first.
Text MakeReceivedPictureItem(View path, int32_t id) {
    return u"/c[\"<f(\"" + Text(path) + u"\")f><id(\"" + Decimal(id) + u"\")id>\"]";
}

Text BuildMessageLayout(View name, ColorRef nameColour, View body, const IClock& clock) {
    Text t = MakeSpacesItem(2);
    t += MakeTextItem(nameColour, name, 0);
    t += MakeSpacesItem(3);
    t += MakeTimeItem(nameColour, clock);
    t += MakeLineBreakItem();
    t += MakeSpacesItem(2);
    // Unlike the name, the body is not escaped, so its own items stay live.
    t += body;
    t += MakeLineBreakItem();
    return t;
}

Text BuildSystemLine(View text) {
    return MakeSpacesItem(2) + MakeTextItem(kColourSystem, text, 1) + MakeLineBreakItem();
}

}  // namespace markup
