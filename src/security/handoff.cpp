#include "security/handoff.h"

#include "platform/files.h"
#include "quarn.h"
#include "security/secret_mode.h"
#include "text/field.h"

namespace quarn::security {
namespace {

constexpr mode_t kDeviceFileMode = 0644;

bool write_whole_file(std::string_view path, std::string_view content, mode_t mode) {
  platform::Fd out = platform::create_truncated(path, mode);
  if (!out.ok()) return false;
  const bool written = platform::write_all(out.get(), content);
  return out.close() == 0 && written;
}

}  // namespace

// A new file put in place by rename: a descriptor that anyone opened on an
// earlier one-time file, or on a file planted at the name, never sees this
// password, and the handler never reads a half-written one.
bool write_one_time_password(std::string_view passwd) {
  char draft_path[platform::kPathMax];
  if (!platform::per_writer_draft(kOneTimePasswdPath, draft_path)) return false;
  platform::Draft draft(draft_path, kOneTimePasswdPath, kSecretMode);
  return draft.ok() && platform::write_all(draft.fd(), passwd) && draft.publish();
}

int signal_hotplug(std::string_view add_dev) {
  // A marker renewed over a stale or missing device name would send the
  // handler to the wrong disk.
  if (!write_whole_file(kAddDevPath, add_dev, kDeviceFileMode)) return kNotHandedOver;
  return platform::touch_path(kHotplugMarkerPath);
}

}  // namespace quarn::security

extern "C" {

int Save_USB_Add_Event(const char* add_dev) {
  return quarn::security::signal_hotplug(quarn::text::c_text(add_dev));
}

}  // extern "C"
