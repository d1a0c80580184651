#include "full_pass.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/stats.h"
#include "quarn.h"

namespace quarn::bench {
namespace {

int g_failures = 0;

std::string joined(const ToolCall& call) {
  std::string s;
  for (const auto& w : call) s += (s.empty() ? "" : " ") + w;
  return s;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string check_tools(const BenchAppliance& appliance, unsigned long started) {
  const auto got = appliance.fixture().all_calls();
  auto want = appliance.expected_calls();
  std::ostringstream problem;
  if (started != want.size())
    problem << "processes started: " << started << ", the floor's tool starts: " << want.size() << "\n";
  // The real blkid logs nothing: its start is counted above.
  if (appliance.real_blkid()) std::erase_if(want, [](const ToolCall& c) { return c[0] == "blkid"; });
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "(none)";
    const std::string w = i < want.size() ? joined(want[i]) : "(none)";
    if (g != w) {
      problem << "tool start " << i << ": got \"" << g << "\", want \"" << w << "\"\n";
      break;
    }
  }
  return problem.str();
}

std::string check_records(const BenchAppliance& appliance) {
  std::ostringstream problem;
  const auto& disks = appliance.disks();
  for (std::size_t i = 0; i < disks.size(); ++i) {
    const BenchDisk& d = disks[i];
    const DeviceRecord& r = stor_info[i];
    if (d.dev != r.map_dev) problem << "record " << i << ": map_dev " << r.map_dev << ", want " << d.dev << "\n";
    const char* state = d.has_security ? "unlocked" : "unsupported";
    if (std::strcmp(r.lock_state, state) != 0) problem << d.dev << ": lock_state " << r.lock_state << "\n";
    if (r.support_pwm != (d.house_drive ? 1 : 0)) problem << d.dev << ": support_pwm " << r.support_pwm << "\n";
    for (std::size_t p = 0; p < d.partitions.size(); ++p) {
      const PartitionRecord& e = r.partitions[p + 1];
      if (d.partitions[p] != e.part_dev || std::strcmp(e.fs_type, "vfat") != 0 ||
          std::strcmp(e.label, "MEDIA") != 0 || e.size == 0)
        problem << d.dev << ": entry " << p + 1 << " holds " << e.part_dev << " " << e.fs_type << " " << e.label
                << "\n";
    }
  }
  const std::string report = appliance.fixture().read("/var/www/xml/usb_info.xml");
  const std::size_t want = disks.size() * static_cast<std::size_t>(appliance.layout().partitions);
  if (count_of(report, "<usb>") != disks.size() || count_of(report, "<partition>") != want)
    problem << "report: " << count_of(report, "<usb>") << " disks, " << count_of(report, "<partition>")
            << " partitions\n";
  return problem.str();
}

}  // namespace

void full_pass() {
  LIB_USB_Storage_Info_Scan();
  LIB_Scan_USB_Partition_Info();
  LIB_Scan_USB_Unlocking_Info();
  LIB_Scan_USB_Support_PWM();
  LIB_Save_USB_Information();
}

std::string check_pass(const BenchAppliance& appliance) {
  appliance.activate();
  appliance.fixture().remove("/var/www/xml/usb_info.xml");
  std::memset(stor_info, 0, sizeof stor_info);
  std::memset(&special_stor_info, 0, sizeof special_stor_info);
  ::setenv("QUARN_BENCH_LOG_CALLS", "1", 1);
  const unsigned long before = quarn::platform::stats().tools_started;
  full_pass();
  const unsigned long started = quarn::platform::stats().tools_started - before;
  ::unsetenv("QUARN_BENCH_LOG_CALLS");
  return check_tools(appliance, started) + check_records(appliance);
}

void note_failure(const std::string&) { ++g_failures; }
int failures() { return g_failures; }

}  // namespace quarn::bench
