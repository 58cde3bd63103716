// A datagram's line (or JSON object), made in one place: its source, its payload and, with a
// list, the address it is the digest of, named as the list has it.
#pragma once

#include <cstddef>
#include <string>

#include "shapes/Shapes.h"
#include "sockets/ListenSocket.h"
#include "texts/AnsiText.h"
#include "verdict/Verdict.h"

namespace vesk::cli {

// How a run's lines are written.
struct TLineStyle {
    bool Json = false;
    bool Summary = false;  // no line for any datagram
    const TAnsiConverter& CodePage;
    bool Utf8 = IsUtf8Charset(CodePage.Charset());  // lines are UTF-8: a name needs no converting
};

// Whether the line of a datagram whose look-up found e can be made by any thread: one whose
// name would be converted to the code page can only be made by the run's thread, whose converter
// is its own.
bool MadeAnywhere(const TLineStyle& style, const TExpectedList* list, const TExpectEntry* e);

// The line of datagram d, added to out (lines: what its runs of lines share); with a list, the
// address e it is the digest of, or null for one on no list.
void MakeLine(std::string& out, TDatagramLines& lines, const TDatagram& d,
              const TExpectedList* list, const TExpectEntry* e, const TLineStyle& style);

// The lines made on the thread of the socket that received them, and their look-ups in the
// list: all but those only the run's thread can make (MadeAnywhere).
class TLineMaker final : public TDatagramMaker {
public:
    explicit TLineMaker(const TLineStyle& style) : fStyle(style) {}
    // The list the datagrams are judged by, once it is read; before a maker is handed out.
    void Judging(const TExpectedList* list) noexcept { fList = list; }
    void Make(const TDatagram* datagrams, std::size_t n, TMade& made) const override;

private:
    const TLineStyle& fStyle;
    const TExpectedList* fList = nullptr;
};

// Where the verdict takes a socket's datagram from.
inline TSource SourceOf(const TSockAddrIn& address) noexcept {
    return TSource::IPv4(address.Address, address.Port);
}

}  // namespace vesk::cli
