// Conversion between field texts (UTF-16) and 8-bit text in the code page of start-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

class TAnsiConverter {
public:
    // charset: an iconv name off Windows ("UTF-8", "CP932", ...); on Windows "UTF-8", "CP932" or
    // "932". lacking: what stands for a character the code page lacks; Windows puts its own there.
    explicit TAnsiConverter(std::string charset, std::string lacking = "?");
    ~TAnsiConverter();
    TAnsiConverter(TAnsiConverter&&) noexcept;
    TAnsiConverter& operator=(TAnsiConverter&&) noexcept;

    // The code page in force now: GetACP on Windows; elsewhere the LC_CTYPE locale's
    // character set, with UTF-8 standing in for the plain ASCII of the C locale.
    static TAnsiConverter FromSystem();

    const std::string& Charset() const noexcept { return fCharset; }

    // A character the code page lacks becomes "?", a lone surrogate too; ASCII stays byte for byte.
    std::string ToAnsi(std::u16string_view text) const;
    // The reverse, for text that arrives in the code page (a command line); bad bytes become
    // U+FFFD.
    std::u16string FromAnsi(std::string_view text) const;
    // The same into a string that is reused, for text that comes line after line; false when
    // some bytes were no text in the code page (they became U+FFFD).
    bool FromAnsi(std::string_view text, std::u16string& into) const;

private:
    struct TState;
    std::string fCharset;
    std::string fLacking;
    std::unique_ptr<TState> fState;
};

}  // namespace vesk
