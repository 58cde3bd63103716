// Runs the registered benchmarks and then prints each measured one as a ratio against its
// baseline from the same run; the exit status is 1 when a target was missed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vesk::bench {

struct TRatio {
    std::string Title;
    std::string Measured, Baseline;
    bool HigherIsBetter;  // compare rates (bytes or items per second) rather than times
    double Target;        // 0 where no target is held: the ratio alone
};

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // one run's time, or the median of repeated runs where there are repetitions
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                fTimes[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        const auto it = fTimes.find(name);
        return it == fTimes.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> fTimes;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<TRatio>& ratios) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    bool allMet = true;
    for (const TRatio& r : ratios) {
        const double measured = reporter.Time(r.Measured), baseline = reporter.Time(r.Baseline);
        if (measured <= 0 || baseline <= 0) continue;
        // with equal work per iteration a rate ratio is the inverse time ratio
        const double ratio = r.HigherIsBetter ? baseline / measured : measured / baseline;
        if (r.Target <= 0) {
            std::printf("%-58s %6.3fx\n", r.Title.c_str(), ratio);
            continue;
        }
        const bool met = r.HigherIsBetter ? ratio >= r.Target : ratio <= r.Target;
        allMet = allMet && met;
        std::printf("%-58s %6.3fx  (target %s %.2fx: %s)\n", r.Title.c_str(), ratio,
                    r.HigherIsBetter ? ">=" : "<=", r.Target, met ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return allMet ? 0 : 1;
}

}  // namespace vesk::bench
