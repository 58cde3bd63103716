#include "listener/Totals.h"

#include <optional>

#include "console/Output.h"
#include "console/Progress.h"
#include "shapes/CommandNames.h"
#include "shapes/ExitCodes.h"
#include "shapes/Json.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Listen);

}  // namespace

void TListenTotals::Say(TFixedText& toOutput, TFixedText& toError, bool) const noexcept {
    const long long received = Received + (Receiving ? fSocket.TakenSoFar() : 0);
    const long long notLogged = fSummary ? 0 : received - Logged;
    const long long unread = TakeUnread();
    const std::optional<long long> dropped = fSocket.Dropped();
    const long long droppedBuffers = fSocket.DroppedBuffers();
    const TExpectedList* list = List;
    if (fJson) {
        TJsonWriter<TFixedText> fields(toOutput);
        fields.Text("kind", "totals").Number("received", received);
        fields.Count("dropped", dropped.value_or(-1));
        if (droppedBuffers > 0) fields.Number("dropped_buffers", droppedBuffers);
        fields.Number("unread", unread);
        if (notLogged > 0) fields.Number("not_logged", notLogged);
        if (list) list->CountFields(received, fields);
        if (FirstAfterStart >= 0) fields.Utc("first_utc", FirstUtc());
        fields.Utc("start_utc", fWallStart).End();
    }
    if (StatusShown()) toError << "\r\033[K";
    toError << Name << ": " << received;
    if (dropped)
        toError << " received, " << *dropped << " dropped by the system, ";
    else if (droppedBuffers > 0)
        toError << " received, " << droppedBuffers
                << " coalesced buffers dropped by the system (of one datagram or more each), ";
    else
        toError << " received, the system's drops unknown, ";
    toError << unread << " left unread";
    if (notLogged > 0) toError << ", " << notLogged << " not logged";
    toError << "\n";
    if (list) {
        toError << Name << ": ";
        list->SayCounts(received, toError);
        toError << "\n";
    } else if (ListUnread) {
        toError << Name << ": no verdict: the list was not read to its end\n";
    }
}

long long TListenTotals::CountUnread() const noexcept {
    const auto start = fClock.Now();
    long long unread = 0;
    for (long long takes = 1;; ++takes) {
        const long long n = fSocket.TakeUnread();
        if (n == 0) break;
        unread += n;
        if (takes % 1024 == 0 && fClock.Now() - start > UnreadCap) break;
    }
    return unread;
}

int SayTotals(const TLastWords& totals, bool outputLost, int status) {
    TFixedText out, err;
    totals.Say(out, err, false);
    try {
        if (!outputLost) SayUtf8(stdout, std::string_view(out.Data(), out.Size()));
    } catch (const EWriteFailed& e) {
        ReportWriteError(e);
        status = ExitFailed;
    }
    try {
        SayUtf8(stderr, std::string_view(err.Data(), err.Size()));
    } catch (const EWriteFailed&) {
        status = ExitFailed;
    }
    return status;
}

}  // namespace vesk::cli
