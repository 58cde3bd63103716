// What the process suites of vesk share: the program under test, and a receiver on loopback
// for what it sends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Process.h"
#include "Receiver.h"
#include "TempFolder.h"
#include "Totals.h"

namespace vesk::process {

using support::FileText;
using support::RunProcess;
using support::TakeTotals;
using support::TakeTotalsObject;
using support::TProcess;
using support::TReceiver;
using support::TTempFolder;

inline const std::string Vesk = VESK_CLI_PATH;
// The exit status of a run that went as asked and whose verdict failed its criteria.
inline constexpr int CriteriaFailed = 3;

// A test with a receiver of its own on loopback.
class Cli : public ::testing::Test {
protected:
    std::string Port() const { return std::to_string(receiver.Port()); }
    std::vector<support::TDatagram> DrainUpToMarker() {
        auto got = receiver.DrainUpToMarker();
        if (!got) ADD_FAILURE() << "marker never arrived";
        return got.value_or(std::vector<support::TDatagram>{});
    }
    TReceiver receiver;
    std::vector<std::string> expectedPayloads;
};

}  // namespace vesk::process
