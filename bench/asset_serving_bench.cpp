// Serving the script bundle through the app-page scheme's server against the two costs it cannot
// avoid: decoding the stored bytes once with brotli, and (for every later request) no more than
// handing out bytes already decoded, measured against one plain copy of them.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app_context/asset_table.hpp"

namespace {

const app_context::AssetEntry* bundle() {
  for (const auto& slot : app_context::frontend_assets.slots)
    if (slot.key.starts_with("/assets/index-") && slot.key.ends_with(".js")) return &slot;
  return nullptr;
}

std::string bundle_uri() { return "app://localhost" + std::string(bundle()->key); }

// A window's first request of the bundle: a server that has decoded nothing yet.
void first_request(benchmark::State& state) {
  if (!bundle()) return state.SkipWithError("no bundle in the asset table");
  const std::string uri = bundle_uri();
  for (auto _ : state) {
    app_context::PageServer server(app_context::frontend_assets);
    auto response = server.serve(uri);
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle()->plainSize));
}

// Every later request, from any window.
void repeated_request(benchmark::State& state) {
  if (!bundle()) return state.SkipWithError("no bundle in the asset table");
  const std::string uri = bundle_uri();
  app_context::PageServer server(app_context::frontend_assets);
  (void)server.serve(uri);
  for (auto _ : state) {
    auto response = server.serve(uri);
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle()->plainSize));
}

void brotli_decode(benchmark::State& state) {
  const auto* entry = bundle();
  if (!entry) return state.SkipWithError("no bundle in the asset table");
  for (auto _ : state) {
    std::string plain(entry->plainSize, '\0');
    std::size_t size = plain.size();
    BrotliDecoderDecompress(entry->stored.size(), reinterpret_cast<const std::uint8_t*>(entry->stored.data()), &size,
                            reinterpret_cast<std::uint8_t*>(plain.data()));
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry->plainSize));
}

void copy_decoded(benchmark::State& state) {
  if (!bundle()) return state.SkipWithError("no bundle in the asset table");
  const std::string decoded = *app_context::lookup_asset(app_context::frontend_assets, bundle()->key);
  for (auto _ : state) {
    std::string copy(decoded.size(), '\0');
    std::memcpy(copy.data(), decoded.data(), decoded.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded.size()));
}

BENCHMARK(first_request)->Unit(benchmark::kMicrosecond);
BENCHMARK(brotli_decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(repeated_request)->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_decoded)->Unit(benchmark::kMicrosecond);

// Keeps the median time per iteration of each benchmark's repetitions so the ratios can be printed
// at the end: a single run of each, one after the other, says more about what the machine was doing
// meanwhile than about the two costs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio(const std::string& label, const std::string& ours, const std::string& reference,
                   double goal) const {
    auto a = seconds_.find(ours), b = seconds_.find(reference);
    if (a == seconds_.end() || b == seconds_.end()) return;
    const double ratio = a->second / b->second;
    std::cout << label << ", medians " << a->second << " / " << b->second << " us: " << ratio << " (goal <= " << goal
              << "): " << (ratio <= goal ? "met" : "NOT met") << "\n";
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

// Unless the command line says otherwise, each benchmark runs in repetitions interleaved at random
// with the others', so that a busy spell of the machine falls on a contender and its reference alike.
std::vector<char*> with_default_repetitions(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=25";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  const bool chosen = std::any_of(args.begin() + 1, args.end(), [](const char* arg) {
    return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
  });
  if (!chosen) args.insert(args.begin() + 1, {repetitions, interleaving, aggregates});
  return args;
}

int main(int argc, char** argv) {
  std::vector<char*> args = with_default_repetitions(argc, argv);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("first request / one brotli decode", "first_request", "brotli_decode", 1.1);
  reporter.print_ratio("repeated request / one copy of the decoded bytes", "repeated_request", "copy_decoded", 2.0);
  benchmark::Shutdown();
  return 0;
}
