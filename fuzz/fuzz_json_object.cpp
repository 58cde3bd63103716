// The JSON writer: whatever text, numbers and flags it is given, its line is one object that
// parses, and gives back each value: a text as its UTF-8, each byte that is not part of a
// well-formed sequence as U+FFFD.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "shapes/JsonReader.h"
#include "shapes/Shapes.h"

namespace {

// The text as the writer must give it back, made here byte by byte.
std::string WellFormed(std::string_view bytes) {
    // Takes one sequence per turn: the lead byte sets the length n and the first bits of c, and
    // each following byte adds six more. n stays 0 for a byte that cannot lead, such as 0x80, 0xC0
    // or 0xF5.
    std::string out;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = at(i);
        std::size_t n = 0;
        std::uint32_t c = 0, least = 0;
        if (lead < 0x80)
            n = 1, c = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            n = 2, c = lead & 0x1Fu, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            n = 3, c = lead & 0x0Fu, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            n = 4, c = lead & 0x07u, least = 0x10000;
        // The length test comes before the loop, so at(i + k) never reads past the end when the
        // text stops inside a sequence.
        bool ok = n > 0 && i + n <= bytes.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            ok = (at(i + k) & 0xC0) == 0x80;
            c = c << 6 | (at(i + k) & 0x3Fu);
        }
        // least refuses a character written longer than it needs: E0 80 80 gives 0, below 0x800.
        // ED A0 80 gives the surrogate 0xD800 and F4 90 80 80 gives 0x110000, so both are refused
        // as well.
        ok = ok && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (ok) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            // One U+FFFD stands for one byte, and reading resumes at the very next byte: a cut-off
            // E2 82 gives two of them, not one.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace

// Builds an object and the values expected of it side by side, then reads the written line back
// and compares the two.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const names[] = {"address", "host", "message", "kind", "a", "b", "c", "d"};
    vesk::fuzz::TBytes in(data, size);
    vesk::cli::TJsonObject object;
    std::map<std::string, vesk::cli::TJsonValue> expected;
    using K = vesk::cli::TJsonValue::TKind;
    // Each name is used at most once, so the size of expected is the number of members the object
    // must have.
    for (const char* name : names) {
        if (in.Empty()) break;
        switch (in.Byte() % 5) {
            case 0: {
                const std::string text = in.Text();
                object.Add(name, text);
                expected[name] = {K::String, WellFormed(text)};
                break;
            }
            case 1: {
                const bool value = in.Byte() & 1;
                object.Add(name, value);
                expected[name] = {value ? K::True : K::False, {}};
                break;
            }
            case 2: {
                const long long value = static_cast<long long>(in.Word());
                object.Add(name, value);
                expected[name] = {K::Number, std::to_string(value)};
                break;
            }
            case 3: {
                // Unsigned here, so values above the signed maximum are tried too; they must come
                // back positive.
                const unsigned long long value = in.Word();
                object.Add(name, value);
                expected[name] = {K::Number, std::to_string(value)};
                break;
            }
            // Nothing goes into expected either, so a member written for this name would fail the
            // size check.
            default: break;  // left out
        }
    }
    const std::string line = object.Line();
    // The only newline is the one that ends the line: a newline inside a text must have been
    // escaped.
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
    const auto read =
        vesk::cli::TJsonReader::Object(std::string_view(line).substr(0, line.size() - 1));
    // With equal sizes, finding each expected name below also shows that no other name was
    // written.
    if (!read || read->size() != expected.size()) std::abort();
    for (const auto& [name, value] : expected) {
        const auto got = read->find(name);
        // A flag's expected text is empty, its value being in Kind alone.
        if (got == read->end() || got->second.Kind != value.Kind || got->second.Text != value.Text)
            std::abort();
    }
    return 0;
}
