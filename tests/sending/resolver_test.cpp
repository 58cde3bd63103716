// Real name lookups, run only inside a private network namespace (see netns/run-private.sh).
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fields.h"
#include "Receiver.h"
#include "sending/Failures.h"
#include "sending/SendRequest.h"

namespace vesk {
namespace {

class RealResolver : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no lookup is made outside the
        // private network. An unset variable is null, which this comparison treats as a mismatch.
        ASSERT_STREQ(std::getenv("VESK_IN_PRIVATE_NET"), "1") << "run through netns/run-private.sh";
    }
    // One request to a name that cannot exist; gives the failure's message.
    std::string SendToUnknownName() {
        // The .invalid domain is reserved, so a working resolver answers that the name does not
        // exist.
        const support::TFields fields(u"you@example.com", u"nowhere.invalid", u"44023");
        const int before = support::OpenDescriptorCount();
        std::string message;
        try {
            RunSendRequest(fields, client, codePage, [] {});
            ADD_FAILURE() << "the lookup succeeded";
        } catch (const EIdSocketError& e) {
            message = e.Message();
        }
        EXPECT_EQ(support::OpenDescriptorCount(), before) << "a socket was opened";
        // The lookup comes before the socket is created, so there is no binding yet. The host was
        // set earlier and stays.
        EXPECT_EQ(client.Binding(), nullptr);
        EXPECT_FALSE(client.Connected());
        EXPECT_EQ(client.Host(), u"nowhere.invalid");
        return message;
    }
    TIdUDPClient client{SystemSocketLayer()};
    TAnsiConverter codePage{"UTF-8"};
};

TEST_F(RealResolver, UnknownNameIsHostNotFoundBeforeAnySocketOpens) {
    // The two tests need opposite environments, so a run executes one and skips the other.
    if (std::getenv("VESK_NO_RESOLVER")) GTEST_SKIP() << "this run has no resolver";
    EXPECT_EQ(SendToUnknownName(), "Socket Error # 11001\r\nHost not found.");
}

TEST_F(RealResolver, WithNoResolverTheLookupFailsAsTemporary) {
    if (!std::getenv("VESK_NO_RESOLVER")) GTEST_SKIP() << "this run has a resolver";
    EXPECT_EQ(SendToUnknownName(), "Socket Error # 11002\r\n");
}

}  // namespace
}  // namespace vesk
