// Whether a disk supports a sleep (standby) timer, from the standby condition
// timer field of its power condition mode page, as sdparm reports it.
#include "platform/program_path.h"
#include "platform/device_arg.h"
#include "platform/process.h"
#include "platform/root.h"
#include "power/probe_rule.h"
#include "power/sct_line.h"
#include "quarn.h"
#include "table/ids.h"
#include "table/table.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::power {

bool qualifies_for_probe(const DeviceRecord& record) {
  if (!has_disk(record)) return false;
  return record.vendor_id == kHouseVendorId || record.total_size > kProbeSizeFloor;
}

namespace {

int probe_sct(std::string_view dev) {
  namespace pf = quarn::platform;
  char device[pf::kPathMax];
  if (!pf::device_tool_path(device, dev)) return 0;
  // sdparm's own messages reach the caller's standard error.
  const char* const argv[] = {"sdparm", "-g", "SCT", device, nullptr};
  pf::ToolRun run(argv, pf::Stderr::inherit);
  if (!run.ok()) return 0;
  int answer = 0;
  char line[quarn::power::kSdparmLineLen];
  while (run.lines().next_line(line)) {
    if (quarn::power::reports_sct(quarn::text::trim_line_end(line))) answer = 1;
  }
  run.finish();
  return answer;
}

}  // namespace
}  // namespace quarn::power

extern "C" {

int Check_USB_Support_Sleep_Mode(const char* dev) { return quarn::power::probe_sct(quarn::text::c_text(dev)); }

void LIB_Scan_USB_Support_PWM(void) {
  const quarn::platform::ProgramScope tools;
  for (DeviceRecord& record : stor_info) {
    // The name as the field holds it: map_dev need not be terminated.
    if (quarn::power::qualifies_for_probe(record) &&
        quarn::power::probe_sct(quarn::text::field_text(record.map_dev)) == 1)
      record.support_pwm = 1;
  }
}

}  // extern "C"
