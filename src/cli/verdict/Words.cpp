#include "verdict/Words.h"

#include "console/Output.h"
#include "shapes/FixedText.h"
#include "shapes/Shapes.h"

namespace vesk::cli {

TVerdictOut StandardVerdictOut(const TAnsiConverter& codePage) {
    return {[&codePage](const std::u16string& lines) { Say(stderr, lines, codePage); },
            [](const std::string& objects) { SayLines(stdout, objects); }};
}

std::u16string NameForPerson(const TShownName& name) {
    return PrintableAddress({Utf8ToUtf16(name.Text), name.Length});
}

std::u16string ArrivalText(const char* where, const TExpectEntry* e, float at, bool after) {
    if (!e) return Ascii(std::string(where) + (after ? " the list's end" : " the list's start"));
    TFixedText t;
    t << where << " line " << static_cast<long long>(e->Line);
    if (at >= 0) {
        t << " at ";
        t.Decimal(at, 2) << " s";
    }
    return Ascii(std::string(t.Data(), t.Size()));
}

void SayVerdictNames(const TExpectedList& list, bool json, TVerdictOut out) {
    TVerdictNames names(list, json, std::move(out));
    list.ForEachMissingRun([&](const TMissingRun& run) { names.Missing(run); });
    list.ForEachDuplicate([&](const TExpectEntry& e) { names.Duplicate(e); });
    names.NotKnown(list.NotKnown());
    names.WriteOut(0);
}

}  // namespace vesk::cli
