#include "pass.h"

#include <filesystem>
#include <system_error>

#include "console.h"
#include "quarn.h"

namespace quarn::cli {

int full_pass(bool save) {
  LibraryConsole console;
  LIB_USB_Storage_Info_Scan();
  LIB_Scan_USB_Partition_Info();
  LIB_Scan_USB_Unlocking_Info();
  LIB_Scan_USB_Support_PWM();
  return save ? LIB_Save_USB_Information() : 0;
}

ReportOutcome report_outcome(int saved, const std::string& path) {
  if (saved != 0) return {path, ReportOutcome::Status::failed};
  // The save succeeded; only which of its two outcomes it was is left to see.
  std::error_code ec;
  const bool present = std::filesystem::is_regular_file(path, ec);
  return {path, present ? ReportOutcome::Status::written : ReportOutcome::Status::none};
}

}  // namespace quarn::cli
