// The unlock password store on disk, /etc/usb_unlocking_passwd.conf: at most
// ten lines, the most recently saved disk first.
#pragma once

#include <optional>
#include <string_view>

#include "security/secret_mode.h"
#include "security/store_line.h"

namespace quarn::security {

inline constexpr std::string_view kStorePath = "/etc/usb_unlocking_passwd.conf";
// The next version is written beside the store, so that the rename that puts
// it in place stays within one file system and is atomic.
inline constexpr std::string_view kStoreNextPath = "/etc/usb_unlocking_passwd.conf.new";
inline constexpr std::string_view kStoreDir = "/etc";

// The words of the first line whose first word is serial, and how many words
// that line supplied itself; nullopt when there is none or no store.
std::optional<int> find_entry(std::string_view serial, StoreWords& words);

// Puts a new version of the store in place: entry_line first, then the old
// lines of other disks, up to ten lines in all. The old store stays whole
// until the new one is complete on disk; false when it could not be replaced.
bool replace_store(std::string_view serial, std::string_view entry_line);

}  // namespace quarn::security
