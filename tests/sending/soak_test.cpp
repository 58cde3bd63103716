// A bounded soak through the real client on loopback; bench/soak runs the long one.
#include <gtest/gtest.h>

#include "Soak.h"

namespace vesk::support {
namespace {

TEST(Soak, FailuresAtRandomPointsLeaveNoSocketAndNoStrayDatagram) {
    const TSoakReport r = RunSoak(20000, 20261215);
    for (const auto& v : r.Violations) ADD_FAILURE() << v;
    EXPECT_EQ(r.Requests, 20000);
    EXPECT_LE(r.MostExtraDescriptors, 1);
    EXPECT_EQ(r.DatagramsReceived, r.Completed);
    // every kind of outcome happened
    EXPECT_GT(r.Completed, 0);
    EXPECT_GT(r.CompletedElsewhere, 0);
    EXPECT_GT(r.Failed, 0);
    EXPECT_GT(r.Beeped, 0);
    EXPECT_GT(r.InjectedFailures, 0);
}

}  // namespace
}  // namespace vesk::support
