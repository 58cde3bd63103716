// vesk report of many senders' shards, as a scale-out run saves them on three hosts: the
// processor time of 1,000,000 shards over that of 100,000 (a page made in one pass takes at most
// twelve times as long for ten times the input), and each page's size (at most 5 MB). The
// median over interleaved rounds.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Loopback.h"
#include "Spawn.h"

namespace {

constexpr long Few = 100000, Many = 1000000;
constexpr int Rounds = 3, Hosts = 3;
constexpr double Target = 12;
constexpr long long MostBytes = 5LL << 20;

// The saved lines of so many shards: a run object and the totals of each.
class TShards : public vesk::bench::TTempFile {
public:
    explicit TShards(long shards) {
        std::ofstream out(Path(), std::ios::binary);
        char start[32];
        for (long i = 0; i < shards; ++i) {
            std::snprintf(start, sizeof start, "2027-01-05T10:%02ld:%02ld.000Z", i / 60 % 60,
                          i % 60);
            out << "{\"kind\":\"run\",\"command\":\"vesk load --json -\",\"start_utc\":\"" << start
                << "\",\"host\":\"host-" << i % Hosts << "\"}\n"
                << "{\"kind\":\"totals\",\"sent\":1000,\"failed\":0,\"refused\":0,\"seconds\":1."
                   "000,"
                   "\"rate\":1000.000,\"start_utc\":\""
                << start << "\"}\n";
        }
    }
};

// The report's processor seconds and its page's size; negative where it did not end with 0.
double Report(const TShards& shards, long long& bytes) {
    const vesk::bench::TTempFile page;
    const pid_t pid = vesk::bench::Spawn(
        {VESK_CLI_PATH, "report", "-o", page.Path(), shards.Path()}, {}, "/dev/null");
    int code = 0;
    const double seconds = pid > 0 ? vesk::bench::ProcessorSeconds(pid, &code) : -1;
    struct stat st {};
    bytes = ::stat(page.Path().c_str(), &st) == 0 ? st.st_size : -1;
    return code == 0 ? seconds : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const TShards few(Few), many(Many);
    std::vector<double> fewSeconds, manySeconds;
    long long fewBytes = 0, manyBytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        fewSeconds.push_back(Report(few, fewBytes));
        manySeconds.push_back(Report(many, manyBytes));
        if (fewSeconds.back() < 0 || manySeconds.back() < 0) {
            std::fprintf(stderr, "report_scale_bench: vesk report failed\n");
            return 1;
        }
    }
    const double ratio = Median(manySeconds) / Median(fewSeconds);
    std::printf("report of %ld shards: %.3f s, page %lld bytes\n", Few, Median(fewSeconds),
                fewBytes);
    std::printf("report of %ld shards: %.3f s, page %lld bytes\n", Many, Median(manySeconds),
                manyBytes);
    const bool met = ratio <= Target && fewBytes <= MostBytes && manyBytes <= MostBytes;
    std::printf(
        "ten times the shards: %.2f times the time (target at most %.0f), pages at most "
        "%lld bytes: %s\n",
        ratio, Target, MostBytes, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}
