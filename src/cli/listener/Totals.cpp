#include "listener/Totals.h"

#include <optional>

#include "console/Output.h"
#include "console/Progress.h"
#include "shapes/CommandNames.h"
#include "shapes/ExitCodes.h"
#include "shapes/Json.h"
#include "shapes/Records.h"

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
        TListenerTotalsRecord record;
        record.Received = received;
        record.Dropped = dropped.value_or(-1);
        record.DroppedBuffers = droppedBuffers;
        record.Unread = unread;
        record.NotLogged = notLogged;
        if (list) record.Counts = list->Counts(received);
        if (FirstAfterStart >= 0) record.FirstUtc = FirstUtc();
        record.StartUtc = fWallStart;
        Write(toOutput, record);
    }
    const bool judged = list && fCriteria && fCriteria->Given();
    const TCriteriaResults results =
        judged ? JudgeCriteria(*fCriteria, list->Counts(received), received) : TCriteriaResults{};
    if (fJson)
        for (const TCriterionRecord& r : results) Write(toOutput, r);
    if (StatusShown()) toError << "\r\033[K";
    toError << Name << ": " << received << " " << field::Received.Text << ", ";
    if (dropped)
        toError << *dropped << " " << field::Dropped.Text << ", ";
    else if (droppedBuffers > 0)
        toError << droppedBuffers << " " << field::DroppedBuffers.Text << ", ";
    else
        toError << "the system's drops unknown, ";
    toError << unread << " " << field::Unread.Text;
    if (notLogged > 0) toError << ", " << notLogged << " " << field::NotLogged.Text;
    toError << "\n";
    if (list) {
        toError << Name << ": ";
        list->SayCounts(received, toError);
        toError << "\n";
        SayCriteria(toError, Name, results, fMarks);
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
