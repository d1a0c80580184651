#include "security/store_file.h"

#include "platform/files.h"
#include "quarn.h"
#include "text/field.h"
#include "text/scan_format.h"

namespace quarn::security {
namespace {

bool ends_line(std::string_view piece) { return !piece.empty() && piece.back() == '\n'; }

// A piece that filled the buffer without reaching a line feed is followed by
// the rest of its line.
bool line_goes_on(std::string_view piece) {
  return piece.size() == kStoreLineLen - 1 && !ends_line(piece);
}

std::string_view trimmed(const char* line) { return text::trim_line_end(text::c_text(line)); }

// Copies the old lines of other disks behind the entry already written, until
// the store holds ten lines. A line longer than one read is judged by its
// first piece and, when kept, copied whole. False when a write failed.
bool copy_other_entries(platform::TextFile& old_store, std::string_view serial, int out_fd) {
  StoreWords words;
  char line[kStoreLineLen];
  bool ok = true;
  for (int written = 1; written < kMaxStoreEntries;) {
    const auto piece = old_store.lines().next_piece(line);
    if (!piece) break;
    bool goes_on = line_goes_on(*piece);
    const std::string_view first = goes_on ? *piece : trimmed(line);
    parse_store_line(first, words);
    const bool keep = text::field_text(words.serial) != serial;
    if (keep) ok = ok && platform::write_all(out_fd, first);
    while (goes_on) {
      const auto rest = old_store.lines().next_piece(line);
      if (!rest) break;
      goes_on = line_goes_on(*rest);
      const std::string_view part = goes_on ? *rest : trimmed(line);
      if (keep) ok = ok && platform::write_all(out_fd, part);
    }
    if (keep) {
      ok = ok && platform::write_all(out_fd, "\n");
      ++written;
    }
  }
  return ok;
}

bool write_next_version(std::string_view serial, std::string_view entry_line) {
  platform::Fd next = platform::create_truncated(kStoreNextPath, kSecretMode);
  if (!next.ok()) return false;
  bool ok = platform::write_all(next.get(), entry_line);
  platform::TextFile old_store(kStorePath);
  if (old_store.ok()) {
    ok = ok && copy_other_entries(old_store, serial, next.get());
  } else if (platform::exists(kStorePath)) {
    // A store that is there but cannot be read must not be replaced by one
    // that has forgotten every other disk.
    ok = false;
  }
  ok = ok && platform::sync_fd(next.get());
  return next.close() == 0 && ok;
}

}  // namespace

std::optional<int> find_entry(std::string_view serial, StoreWords& words) {
  platform::TextFile store(kStorePath);
  if (!store.ok()) return std::nullopt;
  char line[kStoreLineLen];
  while (store.lines().next_line(line)) {
    const int count = parse_store_line(trimmed(line), words);
    if (text::field_text(words.serial) == serial) return count;
  }
  return std::nullopt;
}

bool replace_store(std::string_view serial, std::string_view entry_line) {
  if (!write_next_version(serial, entry_line) || platform::rename_path(kStoreNextPath, kStorePath) != 0) {
    platform::remove_path(kStoreNextPath);
    return false;
  }
  platform::sync_dir(kStoreDir);
  return true;
}

}  // namespace quarn::security
