// The builders of chat markup: styled-text runs, faces and pictures in their three forms, and
// the layout of a displayed message. Everything they wrap parses back as exactly the items
// they build.
#pragma once
#include <cstdint>

#include "family/markup/MarkupParser.h"

namespace markup {

// Colours of the message layout (COLORREF).
constexpr ColorRef kColourSystem = 0x505050;      // blanks, line breaks, system lines
constexpr ColorRef kColourOwnName = 0x806700;     // own name and time
constexpr ColorRef kColourOtherName = 0xFD332E;   // other members' name and time
constexpr ColorRef kColourOwnText = 0x0041A4;     // text runs of an own message as displayed
constexpr ColorRef kColourSentText = 0;           // text runs of a message as sent

// The text of a styled-text run as it is written into the item: "] becomes " ] and ")T#
// becomes " )T#, and a leading ] gets a blank before it, so a run can neither end its item
// early nor cut its own text.
Text EscapeRunText(View text);

// /t["#C("r,g,b")C##L("0")L##B("bold")B##T("text")T#"], the text escaped.
Text MakeTextItem(ColorRef colour, View text, int bold);
Text MakeSpacesItem(int n);
Text MakeTimeItem(ColorRef colour, const IClock& clock);   // "%H:%M:%S" of the local time
Text MakeLineBreakItem();
Text MakeFaceItem(int id);                       // /f["007"]
Text MakeLocalPictureItem(View path);            // /c["path"]
Text MakeWirePictureItem(int32_t id);            // /c["id"]
Text MakeReceivedPictureItem(View path, int32_t id);   // /c["<f("path")f><id("id")id>"]

// Two blanks, the name, three blanks, the time (name and time in the name colour), a line
// break, two blanks, the body unchanged, a line break.
Text BuildMessageLayout(View name, ColorRef nameColour, View body, const IClock& clock);
// Two blanks, the text in bold system colour, a line break.
Text BuildSystemLine(View text);

// Decimal text of a number, as "%d" writes it; width pads with zeros after the sign.
Text Decimal(int64_t value, int width = 0);

}  // namespace markup
