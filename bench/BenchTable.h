#pragma once
// Shared by the bench_* executables: collects the measured times while
// Google Benchmark prints its own report, and prints the rows of the summary
// table that scripts/bench gathers from every executable.
//
// A row is one line on standard output:
//   @row <TAB> figure <TAB> measured <TAB> baseline <TAB> ratio <TAB> target <TAB> ok|MISSED
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace lumarc::bench {

// Real time per iteration in milliseconds, by benchmark and argument
// ("BM_Name/100000"): the median when the benchmark repeats, else its run.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds;

    CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            milliseconds[name] = run.GetAdjustedRealTime() * ToMilliseconds(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Ms(const std::string& name) const
    {
        const auto it = milliseconds.find(name);
        return it == milliseconds.end() ? -1.0 : it->second;
    }

private:
    static double ToMilliseconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kMillisecond:
            return 1.0;
        case benchmark::kSecond:
            return 1e3;
        }
        return 1.0;
    }
};

// Prints one row comparing `figure` with `baseline`; maxRatio <= 0 means the
// row is for information only. Returns false when the target is missed.
inline bool PrintRow(const CollectingReporter& reporter, const std::string& label, const std::string& figure,
                     const std::string& baselineLabel, const std::string& baseline, double maxRatio)
{
    const double measured = reporter.Ms(figure);
    const double base = reporter.Ms(baseline);
    if (measured < 0 || base <= 0) {
        std::printf("@row\t%s\t(not run)\t%s\t-\t-\t-\n", label.c_str(), baselineLabel.c_str());
        return true;
    }
    const double ratio = measured / base;
    const bool ok = maxRatio <= 0 || ratio <= maxRatio;
    char target[32] = "-";
    if (maxRatio > 0)
        std::snprintf(target, sizeof target, "<= %.0fx", maxRatio);
    std::printf("@row\t%s: %.2f ms\t%s: %.2f ms\t%.2fx\t%s\t%s\n", label.c_str(), measured, baselineLabel.c_str(),
                base, ratio, target, maxRatio <= 0 ? "info" : (ok ? "ok" : "MISSED"));
    std::fflush(stdout);
    return ok;
}

} // namespace lumarc::bench
