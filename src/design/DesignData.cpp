#include "design/DesignData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vesk::design {

// Built on the first call and kept until the program ends, so references into it stay valid.
const TFormDesign& Form1Design() {
    static const TFormDesign design{
        u"Vesk Push Mail (Client Test)",
        322,
        147,
        "Tahoma",
        -11,
        96,
        13,
        // one control a row
        // clang-format off
        {{
            {"LabeledEdit2", TControlKind::LabeledEdit, {16, 32, 225, 21}, 0, DefaultHost, TAlignment::Left,
             false, u"送信先ホスト(&H) :", u'H', {16, 16, 85, 13}},
            {"LabeledEdit3", TControlKind::LabeledEdit, {248, 32, 57, 21}, 1, DefaultPortText, TAlignment::Right,
             true, u"ポート(&P) :", u'P', {256, 16, 49, 13}},
            {"LabeledEdit1", TControlKind::LabeledEdit, {16, 80, 289, 21}, 2, u"", TAlignment::Left,
             false, u"受信メールアドレス(&M) :", u'M', {16, 64, 111, 13}},
            {"Button1", TControlKind::Button, {232, 112, 75, 25}, 3, u"送信", TAlignment::Left,
             false, nullptr, 0, {}},
        }},
        // clang-format on
    };
    return design;
}

const TControl& ControlNamed(const char* name) {
    for (const TControl& c : Form1Design().Controls)
        if (std::strcmp(c.Name, name) == 0) return c;
    throw std::out_of_range(name);
}

std::u16string DisplayedCaption(const std::u16string& caption) {
    std::u16string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Skips the mark and copies whatever follows unexamined, so "&&" gives one "&" and "(&P)"
        // gives "(P)". An "&" at the very end has nothing to mark and is kept.
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

// With the port field {248, 32, 57, 21} and a label of 49 by 13, right-aligned: Top is 32 - 13 - 3
// = 16 and Left is 248 + 57 - 49 = 256, the stored label rectangle.
TRect PlaceLabel(const TRect& field, TAlignment alignment, TTextSize label) {
    TRect r;
    r.Width = label.Width;
    r.Height = label.Height;
    r.Top = field.Top - label.Height - 3;
    r.Left = alignment == TAlignment::Right ? field.Left + field.Width - label.Width : field.Left;
    return r;
}

// A window larger than the work area would start at a negative offset: 2000 wide in 1920 gives
// -40, which the desktop's own origin then replaces.
TPoint CentredOrigin(const TRect& workArea, TPoint desktopOrigin, int outerWidth, int outerHeight) {
    return {std::max((workArea.Width - outerWidth) / 2, desktopOrigin.X),
            std::max((workArea.Height - outerHeight) / 2, desktopOrigin.Y)};
}

std::optional<std::size_t> FieldWithAccessKey(char16_t letter) {
    // The table holds its access keys as capitals; only a to z are raised, other characters are
    // compared as they are.
    if (letter >= u'a' && letter <= u'z') letter = char16_t(letter - u'a' + u'A');
    const auto& controls = Form1Design().Controls;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].AccessKey != 0 && controls[i].AccessKey == letter) return i;
    return std::nullopt;
}

TKeyAction ButtonKeyAction(TKey key, TModifiers m, char16_t letter) {
    // The button must stay the last row: Left and Up go to the row before it (index 2 of 0 to 3),
    // Right and Down wrap round to the first.
    const std::size_t last = Form1Design().Controls.size() - 1;
    switch (key) {
        case TKey::Enter:
            // no default button: a modified Enter presses nothing
            if (m.Shift || m.Ctrl || m.Alt) return {TKeyAction::Swallow};
            return {TKeyAction::Press};
        case TKey::Right:
        case TKey::Down:
            return m.Alt ? TKeyAction{TKeyAction::Swallow} : TKeyAction{TKeyAction::Focus, 0};
        case TKey::Left:
        case TKey::Up:
            return m.Alt ? TKeyAction{TKeyAction::Swallow}
                         : TKeyAction{TKeyAction::Focus, last - 1};
        case TKey::Letter:
            // the access key alone, as the button takes no typing
            if (m.Ctrl || m.Alt || m.Meta) return {};
            // Shift is not tested above, so a capital letter works as well.
            if (const auto field = FieldWithAccessKey(letter)) return {TKeyAction::Focus, *field};
            return {};
        case TKey::Other: return {};
    }
    return {};
}

namespace {

int Scale(int value, double ratio) { return int(std::lround(value * ratio)); }

}  // namespace

TLayout FitLayout(int pixelsPerInch, const std::function<int(int)>& lineHeight,
                  const std::function<TTextSize(const std::u16string&, int)>& textSize) {
    const TFormDesign& d = Form1Design();
    TLayout layout;
    const int designHeight = -d.FontHeight;
    // At 144 pixels per inch, 11 * 144 / 96 = 16.5 rounds to 17.
    layout.FontPixelHeight =
        pixelsPerInch == d.PixelsPerInch
            ? designHeight
            : int(std::lround(double(designHeight) * pixelsPerInch / d.PixelsPerInch));
    const int line = lineHeight(layout.FontPixelHeight);
    // The ratio follows the measured line, not the screen's resolution, so the controls grow with
    // the font really obtained: a line of 20 against 13 gives about 1.54.
    const double ratio = line == d.TextHeight ? 1.0 : double(line) / d.TextHeight;
    layout.ClientWidth = Scale(d.ClientWidth, ratio);
    layout.ClientHeight = Scale(d.ClientHeight, ratio);
    for (std::size_t i = 0; i < d.Controls.size(); ++i) {
        const TControl& c = d.Controls[i];
        TRect& r = layout.Controls[i];
        r.Left = Scale(c.Bounds.Left, ratio);
        r.Top = Scale(c.Bounds.Top, ratio);
        // Both edges are scaled and the size is their difference, so edges that meet in the design
        // still meet after rounding. At 20/13 the port field runs from 382 to 469, 87 wide, where
        // scaling its width alone would give 88.
        r.Width = Scale(c.Bounds.Right(), ratio) - r.Left;
        r.Height = Scale(c.Bounds.Bottom(), ratio) - r.Top;
        // The button leaves here with its scaled height and an empty label; its caption is null
        // and must not reach DisplayedCaption.
        if (c.Kind != TControlKind::LabeledEdit) continue;
        // A field's height comes from the line itself: 13 + 8 is the design's 21.
        r.Height = line + 8;
        layout.Labels[i] = PlaceLabel(
            r, c.Alignment, textSize(DisplayedCaption(c.LabelCaption), layout.FontPixelHeight));
    }
    return layout;
}

}  // namespace vesk::design
