// A received datagram's line and object, whatever it held: the line is one line with no
// control character, and gives back the payload; the object parses as JSON and gives back the
// payload, its source, port and length. A payload of well-formed UTF-8 prints as it is exactly
// when Printable leaves it so. The lines of a stream, each head kept from the line before where
// it is the same, are the lines made one at a time, whatever came before.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "shapes/JsonReader.h"
#include "shapes/Shapes.h"
#include "texts/Utf.h"

namespace {

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

bool PrintableAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vesk::fuzz::TBytes in(data, size);
    const std::uint8_t flags = in.Byte();
    vesk::TSockAddrIn from{};
    from.Address = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    const std::uint8_t high = in.Byte();
    from.Port = static_cast<std::uint16_t>(high << 8 | in.Byte());
    const bool truncated = flags & 2;
    const std::string payload(in.Rest());
    const std::string source =
        std::to_string(from.Address[0]) + "." + std::to_string(from.Address[1]) + "." +
        std::to_string(from.Address[2]) + "." + std::to_string(from.Address[3]);
    const bool text = PrintableAscii(payload);
    const std::string shown = text ? payload : Hex(payload);

    std::string line = "before";  // what is added to stays
    vesk::cli::DatagramLine(line, from, payload.data(), payload.size(), false, truncated);
    if (line.rfind("before", 0) != 0 || line.back() != '\n') std::abort();
    line = line.substr(6, line.size() - 7);
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    const std::string head = source + ":" + std::to_string(from.Port) + " " +
                             std::to_string(payload.size()) + (truncated ? " truncated" : "") +
                             (text ? " text" : " hex") + (payload.empty() ? "" : " ");
    if (line != head + shown) std::abort();

    std::string object;
    vesk::cli::DatagramLine(object, from, payload.data(), payload.size(), true, truncated);
    if (object.empty() || object.back() != '\n' || object.find('\n') != object.size() - 1)
        std::abort();
    const auto read =
        vesk::cli::TJsonReader::Object(std::string_view(object).substr(0, object.size() - 1));
    if (!read) std::abort();
    using K = vesk::cli::TJsonValue::TKind;
    const auto field = [&](const char* name, K kind, const std::string& value) {
        const auto f = read->find(name);
        if (f == read->end() || f->second.Kind != kind || f->second.Text != value) std::abort();
    };
    field("source", K::String, source);
    field("port", K::Number, std::to_string(from.Port));
    field("length", K::Number, std::to_string(payload.size()));
    field("encoding", K::String, text ? "text" : "hex");
    field("payload", K::String, shown);
    if (truncated) field("truncated", K::True, "");
    if (read->size() != (truncated ? 6u : 5u)) std::abort();

    // kept from one input to the next, so that every change of head meets every other
    static vesk::cli::TDatagramLines stream;
    for (const bool json : {flags & 4 ? true : false, flags & 8 ? true : false}) {
        std::string one, streamed = "kept";
        vesk::cli::DatagramLine(one, from, payload.data(), payload.size(), json, truncated);
        stream.Add(streamed, from, payload.data(), payload.size(), json, truncated);
        if (streamed != "kept" + one) std::abort();
    }

    const std::u16string units = vesk::Utf8ToUtf16(payload);
    if (vesk::Utf16ToUtf8(units) == payload &&
        vesk::cli::PrintsAsIs(payload) != (vesk::cli::Printable(units) == units))
        std::abort();
    return 0;
}
