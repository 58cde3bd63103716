// The literal IPv4 rule against a plain second reading, and the dotted text back.
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "texts/FieldTextRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = vesk::fuzz::FieldText(data, size);
    std::vector<std::u16string> fields;
    std::size_t start = 0;
    // Cuts at each dot; what follows the last one is added after the loop, so "1.2.3.4." gives
    // five fields, the fifth empty, and a text with no dot gives one.
    for (std::size_t dot; (dot = text.find(u'.', start)) != std::u16string::npos; start = dot + 1)
        fields.push_back(text.substr(start, dot - start));
    fields.push_back(text.substr(start));
    std::optional<vesk::TIPv4> reference;
    if (fields.size() == 4 || (fields.size() == 5 && fields[4].empty())) {
        vesk::TIPv4 a{};
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) {
            // A field is read by the integer rule, so signs and hex prefixes count: "$7F.0.0.1" is
            // 127.0.0.1.
            const auto v = vesk::TryReadInteger(vesk::Trim(fields[std::size_t(k)]));
            ok = v && *v >= 0 && *v <= 255;
            if (ok) a[std::size_t(k)] = std::uint8_t(*v);
        }
        if (ok) reference = a;
    }
    const auto ours = vesk::TryParseLiteralIPv4(text);
    // Compares the optionals whole: both refuse, or both give the same four bytes.
    if (ours != reference) std::abort();
    if (ours) {
        const std::string dotted = vesk::ToDottedText(*ours);
        if (vesk::TryParseLiteralIPv4(std::u16string(dotted.begin(), dotted.end())) != ours)
            std::abort();
    }
    return 0;
}
