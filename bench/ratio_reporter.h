// A console reporter that also prints, for each pair of benchmarks registered with
// `compare`, the ratio of their real times (the medians, when repeated).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zindle::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void compare(std::string measured, std::string baseline) {
    pairs_.emplace_back(std::move(measured), std::move(baseline));
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark; without, its one run.
    for (const auto& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[name] = run.GetAdjustedRealTime();
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !medians_.contains(name)) {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [measured, baseline] : pairs_) {
      auto m = times_.find(measured), b = times_.find(baseline);
      if (m == times_.end() || b == times_.end() || b->second <= 0)
        continue;
      std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(),
                  m->second / b->second);
    }
  }

private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

inline int runWithRatios(int argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

} // namespace zindle::bench
