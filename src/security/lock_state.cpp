// Each disk's lock state and password hint, as the drive-security tool
// kerrow reports them.
#include <array>

#include "platform/program_path.h"
#include "platform/device_arg.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/root.h"
#include "quarn.h"
#include "security/hint_text.h"
#include "security/lock_status.h"
#include "storage/table_mounts.h"
#include "table/table.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

namespace pf = quarn::platform;
namespace sec = quarn::security;
using quarn::text::c_text;
using quarn::text::field_text;

constexpr std::string_view kHintPath = "/tmp/passwd_hint";
constexpr mode_t kHintMode = 0644;
static_assert(sec::kHintTextLen == QUARN_HINT_BUF_LEN);

// The first line of "kerrow status /dev/X", error output discarded; empty when
// the tool prints nothing or cannot run.
sec::StatusCode read_status(std::string_view dev) {
  char device[pf::kPathMax];
  if (!pf::device_tool_path(device, dev)) return sec::StatusCode::unknown;
  const char* const argv[] = {"kerrow", "status", device, nullptr};
  pf::ToolRun run(argv, pf::Stderr::discard);
  char line[sec::kStatusLineLen] = {};
  const auto first = run.ok() ? run.lines().next_piece(line) : std::nullopt;
  run.finish();
  return sec::classify_status(first ? *first : std::string_view());
}

// The hint kerrow keeps for a device, in text of at most kHintTextLen bytes.
void fetch_hint(std::string_view dev, std::span<char, sec::kHintTextLen> text) {
  std::array<std::byte, sec::kHintFileBytes> raw{};
  std::size_t got = 0;
  char device[pf::kPathMax];
  // A name that does not fit leaves the hint empty rather than reading the
  // file of an earlier fetch. Whatever is planted at the shared path (a link,
  // a FIFO, another user's file) makes the start fail, and is then neither
  // written through nor read; a tool that is missing leaves the file empty.
  if (pf::device_tool_path(device, dev)) {
    const char* const argv[] = {"kerrow", "gethint", device, nullptr};
    if (pf::run_tool_to_file(argv, kHintPath, kHintMode, pf::Stderr::inherit) != pf::kNotStartedStatus)
      got = pf::read_prefix(kHintPath, raw).value_or(0);
  }
  sec::decode_hint(std::span(raw.data(), got), text);
  QUARN_TRACE("hint=%s\n", text.data());
}

void scan_disk(int index, quarn::storage::TableMounts& mounts) {
  DeviceRecord& record = stor_info[index];
  const std::string_view dev = field_text(record.map_dev);
  const auto decision = sec::decide_lock_state(read_status(dev), record.passwd[0] != '\0',
                                               [&] { return mounts.mounted(index); });
  quarn::text::copy_into(record.lock_state, decision.state);
  if (decision.fetch_hint) {
    // The record's field is narrower than a hint can be: keep what fits.
    char hint[sec::kHintTextLen];
    // The name as the field holds it: map_dev need not be terminated.
    fetch_hint(dev, hint);
    quarn::text::copy_into(record.password_hint, c_text(hint));
  }
  QUARN_TRACE("unlock status=%s\n", record.lock_state);
}

}  // namespace

extern "C" {

char* Get_Password_Hint(const char* dev, char* hint) {
  char text[sec::kHintTextLen];
  fetch_hint(c_text(dev), text);
  if (hint) quarn::text::copy_into(std::span(hint, QUARN_HINT_BUF_LEN), c_text(text));
  return hint;
}

void LIB_Scan_USB_Unlocking_Info(void) {
  const quarn::platform::ProgramScope tools;
  QUARN_TRACE("=====> LIB_Scan_USB_Unlocking_Info\n");
  Search_Unlocking_Passwd();
  quarn::storage::TableMounts mounts;
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    if (quarn::has_disk(stor_info[i])) scan_disk(i, mounts);
  }
}

}  // extern "C"
