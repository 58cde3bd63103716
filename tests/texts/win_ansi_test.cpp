// The code page on Windows: GetACP at start-up, WideCharToMultiByte with no default character.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "sending/SendRequest.h"
#include "texts/AnsiText.h"

namespace vesk {
namespace {

TEST(WindowsCodePage, IsTheSystemAnsiCodePage) {
    EXPECT_EQ(TAnsiConverter::FromSystem().Charset(), std::to_string(GetACP()));
    // a run in a Japanese locale says which code page it expects
    if (const char* expected = std::getenv("VESK_EXPECT_ACP")) {
        EXPECT_EQ(std::to_string(GetACP()), expected);
    }
}

TEST(WindowsCodePage, AsciiIsUnchangedInEveryCodePage) {
    for (const char* cp : {"1252", "932", "65001", "437"}) {
        const TAnsiConverter converter(cp);
        EXPECT_EQ(converter.ToAnsi(u"you@example.com"), "you@example.com") << cp;
        EXPECT_EQ(MailDigestText(u" you@example.com ", converter),
                  "4fca794da0cf08804f99048d3c8b39c1")
            << cp;
    }
}

TEST(WindowsCodePage, JapaneseGivesItsShiftJisBytes) {
    const TAnsiConverter cp932("932");
    EXPECT_EQ(cp932.ToAnsi(u"a日本b"),
              "a\x93\xfa\x96\x7b"
              "b");
    EXPECT_EQ(cp932.FromAnsi("\x82\xA0"), u"あ");
    const TAnsiConverter system = TAnsiConverter::FromSystem();
    if (GetACP() == 932) {
        EXPECT_EQ(system.ToAnsi(u"あ"), "\x82\xA0");
    }
}

TEST(WindowsCodePage, MissingCharacterBecomesTheDefault) {
    const TAnsiConverter cp1252("1252");
    EXPECT_EQ(cp1252.ToAnsi(u"a\u3042b"), "a?b");
    EXPECT_EQ(cp1252.ToAnsi(u"caf\u00e9"), "caf\xe9");
}

}  // namespace
}  // namespace vesk
