// The unlock password store on disk, /etc/usb_unlocking_passwd.conf: at most
// ten lines, the most recently saved disk first.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "security/secret_mode.h"
#include "security/store_line.h"

namespace quarn::security {

inline constexpr std::string_view kStorePath = "/etc/usb_unlocking_passwd.conf";
// The next version is written beside the store, so that the rename that puts
// it in place stays within one file system and is atomic. Only the holder of
// the lock writes it, so the one name is never shared, and a draft a killed
// save left behind is replaced at the next save rather than kept with its
// passwords.
inline constexpr std::string_view kStoreNextPath = "/etc/usb_unlocking_passwd.conf.new";
// Held for the whole read, write and rename of a save: a save that read the
// store while another was replacing it would put back the version before.
inline constexpr std::string_view kStoreLockPath = "/etc/usb_unlocking_passwd.conf.lock";

// The words of the first line whose first word is serial, and how many words
// that line supplied itself; nullopt when there is none or no store.
std::optional<int> find_entry(std::string_view serial, StoreWords& words);

// What find_entry gives each serial, from one read of the store for all of
// them: found[i] holds how many words the line of serials[i] supplied, or
// nullopt. The spans have the same size.
void find_entries(std::span<const std::string_view> serials, std::span<StoreWords> words,
                  std::span<std::optional<int>> found);

// Puts a new version of the store in place: entry_line first, then the old
// lines of other disks, up to ten lines in all. The old store stays whole
// until the new one is complete on disk; false when it could not be replaced,
// or when the old store could not be read to its end (a store that forgot
// the other disks must not replace it). Concurrent saves wait for each
// other. A replaced store is copied to flash before the lock is given up, so
// the flash copies follow the order of the saves and the last one is the
// newest store.
bool replace_store(std::string_view serial, std::string_view entry_line);
bool replace_store(std::string_view serial, std::string_view entry_line);

}  // namespace quarn::security
