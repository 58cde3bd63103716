// How Berkeley errno values and getaddrinfo codes read in Winsock numbering.
#include <gtest/gtest.h>

#include <netdb.h>
#include <string.h>

#include <cerrno>

#include "sending/Failures.h"
#include "sending/SocketLayerPosix.h"
#include "TestNames.h"

namespace vesk {
namespace {

struct TErrnoCase {
    int Errno;
    int Winsock;
};
void PrintTo(const TErrnoCase& c, std::ostream* os) {
    const char* name = strerrorname_np(c.Errno);
    *os << (name ? name : "errno") << " " << c.Winsock;
}

class ErrnoMapping : public ::testing::TestWithParam<TErrnoCase> {};

// Linux numbers EINTR 4, which happens to fit 10004, but EAGAIN is 11 there and must give 10035,
// not 10011. The mapping therefore has to go name by name.
TEST_P(ErrnoMapping, ByNameNotByAddingTenThousand) {
    EXPECT_EQ(WinsockErrorOfErrno(GetParam().Errno), GetParam().Winsock);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ErrnoMapping,
    ::testing::Values(
        TErrnoCase{EINTR, 10004}, TErrnoCase{EBADF, 10009}, TErrnoCase{EACCES, 10013},
        TErrnoCase{EFAULT, 10014}, TErrnoCase{EINVAL, 10022}, TErrnoCase{EMFILE, 10024},
        TErrnoCase{EAGAIN, 10035}, TErrnoCase{EINPROGRESS, 10036}, TErrnoCase{EALREADY, 10037},
        TErrnoCase{ENOTSOCK, 10038}, TErrnoCase{EDESTADDRREQ, 10039}, TErrnoCase{EMSGSIZE, 10040},
        TErrnoCase{EPROTOTYPE, 10041}, TErrnoCase{ENOPROTOOPT, 10042},
        TErrnoCase{EPROTONOSUPPORT, 10043}, TErrnoCase{ESOCKTNOSUPPORT, 10044},
        TErrnoCase{EOPNOTSUPP, 10045}, TErrnoCase{EPFNOSUPPORT, 10046},
        TErrnoCase{EAFNOSUPPORT, 10047}, TErrnoCase{EADDRINUSE, 10048},
        TErrnoCase{EADDRNOTAVAIL, 10049}, TErrnoCase{ENETDOWN, 10050},
        TErrnoCase{ENETUNREACH, 10051}, TErrnoCase{ENETRESET, 10052},
        TErrnoCase{ECONNABORTED, 10053}, TErrnoCase{ECONNRESET, 10054}, TErrnoCase{ENOBUFS, 10055},
        TErrnoCase{EISCONN, 10056}, TErrnoCase{ENOTCONN, 10057}, TErrnoCase{ESHUTDOWN, 10058},
        TErrnoCase{ETOOMANYREFS, 10059}, TErrnoCase{ETIMEDOUT, 10060},
        TErrnoCase{ECONNREFUSED, 10061}, TErrnoCase{ELOOP, 10062}, TErrnoCase{ENAMETOOLONG, 10063},
        TErrnoCase{EHOSTDOWN, 10064}, TErrnoCase{EHOSTUNREACH, 10065}, TErrnoCase{ENOTEMPTY, 10066},
        // no Winsock counterpart: the number stays
        TErrnoCase{EPERM, EPERM}, TErrnoCase{ENOMEM, ENOMEM}, TErrnoCase{EIO, EIO}),
    vesk::support::TValueName());

struct TEaiCase {
    int Eai;
    int Winsock;
};
void PrintTo(const TEaiCase& c, std::ostream* os) { *os << "EAI " << c.Eai << " -> " << c.Winsock; }

class EaiMapping : public ::testing::TestWithParam<TEaiCase> {};

TEST_P(EaiMapping, GivesTheErrorNumberOfItsCause) {
    // The errno argument is 0 here; EAI_SYSTEM, tested on its own below, is the code that carries
    // one.
    const TLookupResult r = LookupResultOfEai(GetParam().Eai, 0);
    EXPECT_FALSE(r.SystemError);
    EXPECT_EQ(r.Error, GetParam().Winsock);
}

INSTANTIATE_TEST_SUITE_P(Codes, EaiMapping,
                         ::testing::Values(TEaiCase{EAI_NONAME, 11001}, TEaiCase{EAI_AGAIN, 11002},
                                           TEaiCase{EAI_FAIL, 11003}, TEaiCase{EAI_NODATA, 11004},
                                           TEaiCase{EAI_BADFLAGS, 10022},
                                           TEaiCase{EAI_FAMILY, 10047},
                                           TEaiCase{EAI_SOCKTYPE, 10044},
                                           TEaiCase{EAI_SERVICE, 10109}, TEaiCase{EAI_MEMORY, 8},
                                           TEaiCase{EAI_ADDRFAMILY, 0}),
                         vesk::support::TValueName());

// The parameterized tests register as Codes/EaiMapping, so this plain test can share the name.
TEST(EaiMapping, SystemErrorKeepsTheErrno) {
    // ECONNREFUSED must stay as the system numbers it and not become 10061, because a lookup's
    // system error is raised as EOSError, whose text is looked up by the system's own number.
    const TLookupResult r = LookupResultOfEai(EAI_SYSTEM, ECONNREFUSED);
    EXPECT_TRUE(r.SystemError);
    EXPECT_EQ(r.SystemCode, ECONNREFUSED);
}

}  // namespace
}  // namespace vesk
