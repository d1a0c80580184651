// The pure parsers on texts of the largest appliance: a guard against a
// parser getting slower, apart from any I/O.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "discovery/partition_list.h"
#include "discovery/usb_list.h"
#include "storage/share_line.h"
#include "support/appliance.h"

namespace {

namespace qt = quarn::test;

constexpr int kDisks = 14;
constexpr int kPartitions = 16;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    const auto stop = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

// Two root hubs and 14 disks, seven on each bus.
std::vector<std::string> usb_list_lines() {
  std::string text = qt::usb_list_block(qt::usb_root_hub(1, 8)) + qt::usb_list_block(qt::usb_root_hub(2, 8, "5000"));
  for (int i = 0; i < kDisks; ++i) {
    qt::UsbDisk disk;
    disk.bus = 1 + i % 2;
    disk.ports = std::to_string(1 + i / 2);
    disk.dev = 2 + i / 2;
    disk.serial = "WX" + std::to_string(41000 + i);
    text += qt::usb_list_block(qt::list_entry(disk));
  }
  return lines_of(text);
}

std::vector<std::string> partition_lines() {
  std::vector<qt::PartitionRow> rows;
  for (int i = 0; i < kDisks; ++i) {
    const std::string disk = std::string("sd") + static_cast<char>('b' + i);
    for (int p = 1; p <= kPartitions; ++p) rows.push_back({8, 16 * (i + 1) + p, 122094661, disk + std::to_string(p)});
  }
  return lines_of(qt::partitions_text(rows));
}

std::vector<std::string> share_lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kDisks; ++i) {
    for (int p = 1; p <= kPartitions; ++p) {
      const std::string part = std::string(1, static_cast<char>('b' + i)) + std::to_string(p);
      lines.push_back("Share" + std::string(1, static_cast<char>('A' + i)) + "-" + std::to_string(p) + " = USB" +
                      std::to_string(1 + i / 2) + "_" + part + "\n");
    }
  }
  return lines;
}

void UsbDeviceList(benchmark::State& state) {
  const auto lines = usb_list_lines();
  int storage = 0;
  for (auto _ : state) {
    quarn::discovery::UsbListParser parser;
    for (const auto& line : lines) {
      if (parser.feed(line).storage_interface) {
        ++storage;
        parser.clear_storage_mark();
      }
    }
    benchmark::DoNotOptimize(parser.facts());
  }
  if (storage != kDisks * static_cast<int>(state.iterations())) state.SkipWithError("not every disk was seen");
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(UsbDeviceList)->Unit(benchmark::kMicrosecond);

void PartitionList(benchmark::State& state) {
  const auto lines = partition_lines();
  int64_t total = 0;
  for (auto _ : state) {
    quarn::discovery::PartitionWords words;
    for (const auto& line : lines) {
      quarn::discovery::parse_partition_words(line, words);
      total += quarn::discovery::parse_block_count(words.blocks);
    }
    benchmark::DoNotOptimize(words);
  }
  if (total != int64_t{122094661} * kDisks * kPartitions * state.iterations())
    state.SkipWithError("the sizes do not add up");
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(PartitionList)->Unit(benchmark::kMicrosecond);

// The share list is read once per partition line of each disk, so its parser
// sits on the pass's hottest loop.
void ShareList(benchmark::State& state) {
  const auto lines = share_lines();
  int fits = 0;
  for (auto _ : state) {
    for (const auto& line : lines) {
      const auto share = quarn::storage::parse_share_line(line);
      if (share && quarn::storage::mount_name_fits(share->mount_name, "sdo16")) ++fits;
    }
  }
  if (fits != static_cast<int>(state.iterations())) state.SkipWithError("the last share was not found once");
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(ShareList)->Unit(benchmark::kMicrosecond);

}  // namespace
