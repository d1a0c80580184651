// Whether a disk supports a sleep (standby) timer, from the standby condition
// timer field of its power condition mode page, as sdparm reports it.
#include "platform/device_arg.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "platform/root.h"
#include "power/sleep_probe.h"
#include "power/sct_line.h"
#include "quarn.h"
#include "build/maker_ids.h"
#include "table/table.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::power {

bool qualifies_for_probe(const DeviceRecord& record) {
  if (!has_disk(record)) return false;
  return record.vendor_id == kHouseVendorId || record.total_size > kProbeSizeFloor;
}

namespace {

namespace pf = quarn::platform;

struct SdparmAnswer {
  bool reports = false;
  bool printed_text = false;  // anything but white space on standard output
  int status = pf::kNotStartedStatus;
};

bool all_blank(std::string_view text) {
  quarn::text::skip_blanks(text);
  return text.empty();
}

SdparmAnswer ask_sdparm(const TimerField& field, const char* device) {
  // sdparm's own messages reach the caller's standard error.
  const char* const argv[] = {"sdparm", "-g", field.name, device, nullptr};
  pf::ToolRun run(argv, pf::Stderr::inherit);
  SdparmAnswer answer;
  if (!run.ok()) return answer;
  char line[kSdparmLineLen];
  while (const auto piece = run.lines().next_line(line)) {
    if (!all_blank(*piece)) answer.printed_text = true;
    if (reports_field(quarn::text::trim_line_end(*piece), field)) answer.reports = true;
  }
  answer.status = run.finish();
  return answer;
}

int probe_sct(std::string_view dev) {
  char device[pf::kPathMax];
  if (!pf::device_tool_path(device, dev)) return 0;
  SdparmAnswer answer = ask_sdparm(kSct, device);
  // A current sdparm knows the field only by its new name.
  if (field_unknown(answer.status, answer.printed_text)) answer = ask_sdparm(kSzct, device);
  return answer.reports ? 1 : 0;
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
