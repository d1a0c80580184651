// Files through which the USB hot-plug handler, a separate program, learns
// which device to process again and, for a one-time unlock, the password.
// They live in /tmp, which every process of the appliance can write.
#pragma once

#include <string_view>

namespace quarn::security {

inline constexpr std::string_view kOneTimePasswdPath = "/tmp/unlocking_passwd";
inline constexpr std::string_view kAddDevPath = "/tmp/usb_add_dev";
inline constexpr std::string_view kHotplugMarkerPath = "/tmp/usb_hotplug_event";

// The command runner's answer when nothing could be run: the hand-off did not
// happen and the handler was not signalled.
inline constexpr int kNotHandedOver = -1;

// Writes the password, exactly its bytes, to the one-time file (mode 0600).
// False when the file could not be written whole.
bool write_one_time_password(std::string_view passwd);

// Writes add_dev to /tmp/usb_add_dev and, once that file is complete and
// closed, renews the marker. The marker's result in the command runner's form
// (0 for success), or kNotHandedOver when the device file failed.
int signal_hotplug(std::string_view add_dev);

}  // namespace quarn::security
