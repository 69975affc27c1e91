#pragma once
// Shared by the bench_* executables: collects the measured times while
// Google Benchmark prints its own report, and prints the rows of the summary
// table that scripts/bench gathers from every executable.
//
// A row is one line on standard output:
//   @row <TAB> figure <TAB> baseline <TAB> ratio <TAB> target <TAB> met|MISSED|info
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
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

// A target ratio as the table shows it: "<= 3x", "<= 1.15x"; "-" for none.
inline std::string TargetText(double maxRatio)
{
    if (maxRatio <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "<= %.2f", maxRatio);
    std::string target = text;
    while (target.back() == '0')
        target.pop_back();
    if (target.back() == '.')
        target.pop_back();
    return target + "x";
}

// Prints one row of already formatted figures and their ratio; maxRatio <= 0
// means the row is for information only. Returns false when the target is
// missed.
inline bool PrintFigures(const std::string& figure, const std::string& baseline, double ratio, double maxRatio)
{
    const bool ok = maxRatio <= 0 || ratio <= maxRatio;
    std::printf("@row\t%s\t%s\t%.2fx\t%s\t%s\n", figure.c_str(), baseline.c_str(), ratio, TargetText(maxRatio).c_str(),
                maxRatio <= 0 ? "info" : (ok ? "met" : "MISSED"));
    std::fflush(stdout);
    return ok;
}

inline std::string Figure(const std::string& label, double value, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return label + ": " + text;
}

// Prints one row comparing `figure` with `baseline`, both benchmark names.
inline bool PrintRow(const CollectingReporter& reporter, const std::string& label, const std::string& figure,
                     const std::string& baselineLabel, const std::string& baseline, double maxRatio)
{
    const double measured = reporter.Ms(figure);
    const double base = reporter.Ms(baseline);
    if (measured < 0 || base <= 0) {
        std::printf("@row\t%s\t(not run)\t%s\t-\t-\t-\n", label.c_str(), baselineLabel.c_str());
        return true;
    }
    return PrintFigures(Figure(label, measured, "%.2f ms"), Figure(baselineLabel, base, "%.2f ms"), measured / base,
                        maxRatio);
}

// Prints one row comparing how a figure grows from one size to another with
// how its baseline grows over the same sizes: the ratio of the two factors.
inline bool PrintGrowthRow(const CollectingReporter& reporter, const std::string& label, const std::string& small,
                           const std::string& large, const std::string& baselineLabel, const std::string& baselineSmall,
                           const std::string& baselineLarge, double maxRatio)
{
    const double figureSmall = reporter.Ms(small), figureLarge = reporter.Ms(large);
    const double baseSmall = reporter.Ms(baselineSmall), baseLarge = reporter.Ms(baselineLarge);
    if (figureSmall <= 0 || figureLarge < 0 || baseSmall <= 0 || baseLarge <= 0) {
        std::printf("@row\t%s\t(not run)\t%s\t-\t-\t-\n", label.c_str(), baselineLabel.c_str());
        return true;
    }
    const double growth = figureLarge / figureSmall;
    const double baseGrowth = baseLarge / baseSmall;
    return PrintFigures(Figure(label, growth, "%.2fx"), Figure(baselineLabel, baseGrowth, "%.2fx"), growth / baseGrowth,
                        maxRatio);
}

// The middle value (the upper one of an even count); -1 of none.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The machine is shared: a figure and its baseline are measured in pairs,
// one right after the other (in turns which goes first), and a row gives the
// median of the pairs' ratios, its figures the medians of each side.
struct Pair {
    double figure;
    double baseline;
};

class PairedRuns {
public:
    std::vector<Pair>& operator[](const std::string& key) { return m_pairs[key]; }

    // Each iteration one figure and one baseline, in milliseconds; a
    // negative figure or a baseline not above 0 stops the benchmark with
    // `failure`.
    void Measure(benchmark::State& state, const std::string& key, const std::function<double()>& figure,
                 const std::function<double()>& baseline, const char* failure)
    {
        for (auto _ : state) {
            std::vector<Pair>& pairs = m_pairs[key];
            const bool baselineFirst = pairs.size() % 2 == 0;
            const double before = baselineFirst ? baseline() : -1;
            const double ms = figure();
            const double base = baselineFirst ? before : baseline();
            if (ms < 0 || base <= 0) {
                state.SkipWithError(failure);
                return;
            }
            pairs.push_back({ms, base});
            state.SetIterationTime(ms / 1e3);
        }
    }

    void PrintRow(const std::string& label, const std::string& key, const std::string& baselineLabel, double maxRatio)
    {
        const std::vector<Pair>& pairs = m_pairs[key];
        if (pairs.empty()) {
            std::printf("@row\t%s\t(not run)\t%s\t-\t-\t-\n", label.c_str(), baselineLabel.c_str());
            return;
        }
        std::vector<double> figures, baselines, ratios;
        for (const Pair& pair : pairs) {
            figures.push_back(pair.figure);
            baselines.push_back(pair.baseline);
            ratios.push_back(pair.figure / pair.baseline);
        }
        PrintFigures(Figure(label, Median(figures), "%.2f ms"), Figure(baselineLabel, Median(baselines), "%.2f ms"),
                     Median(ratios), maxRatio);
    }

private:
    std::map<std::string, std::vector<Pair>> m_pairs;
};

} // namespace lumarc::bench
