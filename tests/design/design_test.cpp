#include <gtest/gtest.h>

#include "design/DesignData.h"

namespace vesk::design {
namespace {

// A font whose line height is 13 at 11 px and grows in proportion; captions 7 px a character.
int Line(int pixelHeight) { return pixelHeight * 13 / 11; }
// The host label measures 11 characters, so its access-key ampersand is gone before this function
// sees the caption.
TTextSize Text(const std::u16string& caption, int pixelHeight) {
    return {int(caption.size()) * 7, Line(pixelHeight)};
}

TEST(Layout, DesignFontAt96DpiKeepsTheDesign) {
    const TLayout layout = FitLayout(96, Line, Text);
    EXPECT_EQ(layout.FontPixelHeight, 11);
    EXPECT_EQ(layout.ClientWidth, 322);
    EXPECT_EQ(layout.ClientHeight, 147);
    EXPECT_EQ(layout.Controls[0], (TRect{16, 32, 225, 21}));
    EXPECT_EQ(layout.Controls[1], (TRect{248, 32, 57, 21}));
    EXPECT_EQ(layout.Controls[2], (TRect{16, 80, 289, 21}));
    EXPECT_EQ(layout.Controls[3], (TRect{232, 112, 75, 25}));
    // labels fit their captions, 3 px above their fields; the port label flush right at 305
    EXPECT_EQ(layout.Labels[0], (TRect{16, 16, 11 * 7, 13}));
    EXPECT_EQ(layout.Labels[1].Right(), 305);
    EXPECT_EQ(layout.Labels[1].Top, 16);
    EXPECT_EQ(layout.Labels[2].Top, 64);
}

// 11 px times 120/96 is 13.75, rounded to 14, and Line(14) is 182 / 11 = 16. Edges are scaled, not
// widths: the host field runs from 16 to 241, which become 20 and 297, hence the width 277.
TEST(Layout, At120DpiTheFontIs14PixelsAndEdgesScaleByTheLineHeight) {
    // line 16 against the design's 13: every edge times 16/13, rounded
    const TLayout layout = FitLayout(120, Line, Text);
    EXPECT_EQ(layout.FontPixelHeight, 14);
    EXPECT_EQ(layout.ClientWidth, 396);
    EXPECT_EQ(layout.ClientHeight, 181);
    EXPECT_EQ(layout.Controls[0], (TRect{20, 39, 277, 24}));  // a field is the line height plus 8
    EXPECT_EQ(layout.Controls[1], (TRect{305, 39, 70, 24}));
    EXPECT_EQ(layout.Controls[2], (TRect{20, 98, 355, 24}));
    EXPECT_EQ(layout.Controls[3], (TRect{286, 138, 92, 31}));
    EXPECT_EQ(layout.Labels[0], (TRect{20, 20, 11 * 7, 16}));
    EXPECT_EQ(layout.Labels[1].Right(), 375);
}

// The resolution leaves the font at 11 px, so the ratio comes from the measured line height alone.
// Field height is 15 plus 8.
TEST(Layout, AnotherLineHeightRescalesEvenAt96Dpi) {
    const TLayout layout = FitLayout(
        96, [](int) { return 15; }, Text);
    EXPECT_EQ(layout.FontPixelHeight, 11);
    EXPECT_EQ(layout.ClientWidth, 372);  // 322 times 15/13
    EXPECT_EQ(layout.Controls[2].Height, 23);
}

TEST(Design, TabOrderCaptionsAndAccessKeys) {
    const TFormDesign& d = Form1Design();
    EXPECT_EQ(std::u16string(d.Caption), u"Vesk Push Mail (Client Test)");
    // Tab order differs from the numbering in the names.
    const char* order[] = {"LabeledEdit2", "LabeledEdit3", "LabeledEdit1", "Button1"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(d.Controls[std::size_t(i)].Name, order[i]);
        EXPECT_EQ(d.Controls[std::size_t(i)].TabOrder, i);
    }
    EXPECT_EQ(DisplayedCaption(ControlNamed("LabeledEdit2").LabelCaption), u"送信先ホスト(H) :");
    // A single ampersand marks the access key and is dropped; a doubled one shows as one.
    EXPECT_EQ(DisplayedCaption(u"a&&b"), u"a&b");
    EXPECT_TRUE(ControlNamed("LabeledEdit3").NumbersOnly);
    EXPECT_THROW(ControlNamed("Edit9"), std::out_of_range);
}

}  // namespace
}  // namespace vesk::design
