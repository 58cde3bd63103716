// The main window's design: caption, sizes, font, controls, labels and defaults, as data
// that every front end builds the same window from.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "texts/ClientDefaults.h"

namespace vesk::design {

// The program's name: the error box's caption and the application's name.
inline constexpr char16_t ProgramName[] = u"VeskClientTest";

struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const TRect&) const = default;
};

enum class TControlKind { LabeledEdit, Button };
enum class TAlignment { Left, Right };

struct TControl {
    const char* Name;
    TControlKind Kind;
    TRect Bounds;  // at 96 pixels per inch with the design font
    int TabOrder;
    const char16_t* Text;  // initial text or caption
    TAlignment Alignment;
    bool NumbersOnly;
    const char16_t* LabelCaption;  // with "&" before the access key; null for the button
    char16_t AccessKey;
    TRect LabelBounds;  // the label's stored rectangle, before it is measured
};

struct TFormDesign {
    const char16_t* Caption;
    int ClientWidth, ClientHeight;
    const char* FontName;
    int FontHeight;  // negative: character height in pixels
    int PixelsPerInch;
    int TextHeight;                    // line height of the design font on "0"
    std::array<TControl, 4> Controls;  // in tab order
};

const TFormDesign& Form1Design();
// The design row of a control by its name; throws std::out_of_range for an unknown one.
const TControl& ControlNamed(const char* name);

// A caption as shown: the access-key "&" removed ("&&" stands for one "&").
std::u16string DisplayedCaption(const std::u16string& caption);

// The window's geometry once fitted to a font and a screen.
struct TLayout {
    int ClientWidth = 0, ClientHeight = 0;
    int FontPixelHeight = 0;  // character height the window font gets
    std::array<TRect, 4> Controls;
    std::array<TRect, 4> Labels;  // empty for the button
};

struct TTextSize {
    int Width, Height;
};
// Fits the design to a screen of pixelsPerInch. lineHeight measures the line height of
// "0" in a font of the given character height; textSize measures a caption on one line.
TLayout FitLayout(
    int pixelsPerInch, const std::function<int(int fontPixelHeight)>& lineHeight,
    const std::function<TTextSize(const std::u16string& caption, int fontPixelHeight)>& textSize);

// Where a label goes over its field: 3 pixels above, left edges or right edges flush.
TRect PlaceLabel(const TRect& field, TAlignment alignment, TTextSize label);

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
// The outer rectangle's top left corner on first showing: the middle of the work area's
// size, kept at or right of and below the desktop's own top left corner.
TPoint CentredOrigin(const TRect& workArea, TPoint desktopOrigin, int outerWidth, int outerHeight);

// The index in tab order of the field whose access key this letter is, in either case;
// none for any other.
std::optional<std::size_t> FieldWithAccessKey(char16_t letter);

// What a key pressed on the send button does.
enum class TKey { Enter, Right, Down, Left, Up, Letter, Other };
struct TModifiers {
    bool Shift = false, Ctrl = false, Alt = false, Meta = false;
};
struct TKeyAction {
    enum TKind { Pass, Swallow, Press, Focus };  // Pass: the toolkit's own handling
    TKind Kind = Pass;
    std::size_t Control = 0;  // with Focus: the index in tab order
    bool operator==(const TKeyAction&) const = default;
};
// letter: with TKey::Letter, the letter typed.
TKeyAction ButtonKeyAction(TKey key, TModifiers modifiers, char16_t letter = 0);

}  // namespace vesk::design
