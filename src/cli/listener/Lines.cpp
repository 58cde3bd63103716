#include "listener/Lines.h"

#include <algorithm>
#include <string_view>

#include "shapes/Json.h"
#include "shapes/Vocabulary.h"
#include "texts/Utf.h"
#include "verdict/Words.h"

namespace vesk::cli {
namespace {

bool Plain(std::string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c > ' ' && c < 0x7F && c != '\\' && c != '"'; });
}

// Whether a name's bytes are its printable form in a datagram's line already: plain ASCII, or
// where lines are written in UTF-8 a name with nothing to escape; whole, not shortened.
bool AsIs(const TShownName& name, bool utf8) {
    return !name.Length && (Plain(name.Text) || (utf8 && PrintsAsIs(name.Text)));
}

// The same as NameForPerson in a datagram's line, in the code page: converted only where its
// bytes are not its printable form.
void AppendNameInLine(std::string& out, const TShownName& name, const TAnsiConverter& codePage,
                      bool utf8) {
    if (AsIs(name, utf8))
        out += name.Text;
    else
        out += codePage.ToAnsi(NameForPerson(name));
}

// The address a datagram is the digest of, to end its line: its name as the list has it; or
// that it is on no list (null in JSON).
void NameAddress(std::string& out, const TShownName* name, bool json,
                 const TAnsiConverter& codePage, bool utf8) {
    if (!json) {
        if (!name) {
            out += " (not on the list)\n";
            return;
        }
        out += ' ';
        AppendNameInLine(out, *name, codePage, utf8);
        out += '\n';
        return;
    }
    TJsonWriter<std::string> fields = TJsonWriter<std::string>::Continuing(out, true);
    if (!name) {
        fields.Open(field::Address.Name());
        out += "null";
    } else {
        fields.Shortened(field::Address.Name(), name->Text, name->Length.has_value());
        if (name->Length) fields.Unsigned(field::AddressLength.Name(), *name->Length);
    }
    fields.End();
}

}  // namespace

bool MadeAnywhere(const TLineStyle& style, const TExpectedList* list, const TExpectEntry* e) {
    return style.Summary || !e || style.Json || AsIs(list->NameOf(*e), style.Utf8);
}

void MakeLine(std::string& out, TDatagramLines& lines, const TDatagram& d,
              const TExpectedList* list, const TExpectEntry* e, const TLineStyle& style) {
    lines.Add(out, d.Source, d.Data, d.Length, style.Json, d.Truncated, list != nullptr);
    if (!list) return;
    const TShownName name = e ? list->NameOf(*e) : TShownName{};
    NameAddress(out, e ? &name : nullptr, style.Json, style.CodePage, style.Utf8);
}

void TLineMaker::Make(const TDatagram* datagrams, std::size_t n, TMade& made) const {
    TDatagramLines lines;
    for (std::size_t i = 0; i < n; ++i) {
        const TDatagram& d = datagrams[i];
        if (fList)
            fList->AskAhead(i, n, [datagrams](std::size_t k) {
                return TExpectedList::TPayload{datagrams[k].Data, datagrams[k].Length};
            });
        const TLookup look = fList ? fList->Look(d.Data, d.Length) : TLookup{nullptr, false};
        const bool anywhere = MadeAnywhere(fStyle, fList, look.Entry);
        if (anywhere && !fStyle.Summary) MakeLine(made.Text, lines, d, fList, look.Entry, fStyle);
        made.Each.push_back(anywhere ? 1 : 0);
        made.Ends.push_back(std::uint32_t(made.Text.size()));
        made.Marks.push_back({look.Entry, look.Digest});
    }
}

}  // namespace vesk::cli
