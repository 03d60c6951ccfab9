// Micro-benchmarks: labelling a record, counting a label, ranking a full
// table. The whole-run comparison with dd and cat is bench/whole_run.sh.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "labels/city_label.h"
#include "tally/city_tally.h"
#include "tally/ranking.h"
#include "users/pcboard_record.h"

namespace quarlen {
namespace {

UserRecord recordOf(const std::string& city, const std::string& phone) {
  UserRecord r;
  r.bytes.fill(' ');
  for (std::size_t i = 0; i < CityWidth && i < city.size(); ++i)
    r.bytes[CityOffset + i] = city[i];
  for (std::size_t i = 0; i < PhoneWidth && i < phone.size(); ++i)
    r.bytes[PhoneOffset + i] = phone[i];
  return r;
}

std::vector<UserRecord> sampleRecords() {
  return {recordOf("WORCESTER, MASSACHUSETTS", ""),
          recordOf("SPRINGFIELD, MASS 01101", ""),
          recordOf("SAN JOSE CA", ""),
          recordOf("WORCESTER", "508-555-01"),
          recordOf("TORONTO ONTARIO", ""),
          recordOf("NASHUA", "555-0100"),
          recordOf("Worcester, Mass", ""),
          recordOf("NEW YORK NY", "")};
}

void BM_BuildCityLabel(benchmark::State& state) {
  std::vector<UserRecord> records = sampleRecords();
  Text255 defaultState(std::string_view("NH"));
  std::size_t i = 0;
  for (auto _ : state) {
    const UserRecord& record = records[i++ % records.size()];
    CityLabel label = buildCityLabel(record.city(), record.phone(), defaultState);
    benchmark::DoNotOptimize(label);
  }
}
BENCHMARK(BM_BuildCityLabel);

std::vector<CityLabel> towns(int first, int count) {
  std::vector<CityLabel> labels;
  for (int k = first; k < first + count; ++k)
    labels.emplace_back(std::string_view("TOWN " + std::to_string(k) + ", MA"));
  return labels;
}

// Counts `stream` over and over into a tally that already holds `stored`.
void countInto(benchmark::State& state, const std::vector<CityLabel>& stored,
               const std::vector<CityLabel>& stream) {
  auto tables = std::make_unique<TallyTables>();
  CityTally tally;
  createTally(tally, tables.get());
  clearTally(tally);
  for (const CityLabel& label : stored)
    countLabel(tally, label);
  std::size_t i = 0;
  for (auto _ : state) {
    countLabel(tally, stream[i]);
    if (++i == stream.size())
      i = 0;
  }
  state.counters["cities"] = tally.cityCount;
  releaseTally(tally);
}

// Counting into a table that already holds `range(0)` cities: the common case
// of a label seen before. 32768 is the full table.
void BM_CountLabel(benchmark::State& state) {
  const std::vector<CityLabel> labels = towns(0, static_cast<int>(state.range(0)));
  countInto(state, labels, labels);
}
BENCHMARK(BM_CountLabel)->Arg(100)->Arg(3000)->Arg(20000)->Arg(32768);

// A full table and the users of cities that found no room: each is looked up
// and counted under none.
void BM_CountLabelBeyondFullTable(benchmark::State& state) {
  countInto(state, towns(0, 32768), towns(100000, 50000));
}
BENCHMARK(BM_CountLabelBeyondFullTable);

// Ranking a table of `range(0)` cities with counts from a skewed spread.
void BM_RankCities(benchmark::State& state) {
  const int cities = static_cast<int>(state.range(0));
  auto tables = std::make_unique<TallyTables>();
  CityTally tally;
  createTally(tally, tables.get());
  for (auto _ : state) {
    state.PauseTiming();
    clearTally(tally);
    tally.cityCount = 0;
    for (int k = 0; k < cities; ++k) {
      CityLabel label(std::string_view("TOWN " + std::to_string(k) + ", MA"));
      for (int u = 0; u < 1 + (k % 97 == 0 ? 50 : k % 4); ++u)
        countLabel(tally, label);
    }
    state.ResumeTiming();
    rankCities(tally);
  }
  releaseTally(tally);
}
BENCHMARK(BM_RankCities)->Arg(0)->Arg(3000)->Arg(20000)->Arg(32768)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarlen

BENCHMARK_MAIN();
