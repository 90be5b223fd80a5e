// Serving the script bundle through serve_page against decoding the same stored bytes with
// brotli alone: what path resolution, look-up, content typing and the response cost on top.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <iostream>
#include <map>
#include <string>

#include "app_context/asset_table.hpp"

namespace {

const app_context::AssetEntry* bundle() {
  for (const auto& slot : app_context::frontend_assets.slots)
    if (slot.key.starts_with("/assets/index-") && slot.key.ends_with(".js")) return &slot;
  return nullptr;
}

void serve_bundle(benchmark::State& state) {
  const auto* entry = bundle();
  if (!entry) return state.SkipWithError("no bundle in the asset table");
  const std::string uri = "app://localhost" + std::string(entry->key);
  for (auto _ : state) {
    auto response = app_context::serve_page(uri);
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry->plainSize));
}

void brotli_decode_bundle(benchmark::State& state) {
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

BENCHMARK(serve_bundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(brotli_decode_bundle)->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration of each run so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio() const {
    auto serve = seconds_.find("serve_bundle"), decode = seconds_.find("brotli_decode_bundle");
    if (serve == seconds_.end() || decode == seconds_.end()) return;
    std::cout << "serve_page / plain brotli decoding of the bundle: " << serve->second / decode->second << "\n";
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio();
  benchmark::Shutdown();
  return 0;
}
