#include "security/store_file.h"

#include "platform/files.h"
#include "platform/system.h"
#include "security/flash_copy.h"
#include "quarn.h"
#include "security/wiped.h"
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
  // Other disks' encoded passwords pass through these.
  Wiped<StoreWords> held_words;
  StoreWords& words = held_words.get();
  Wiped<char[kStoreLineLen]> held_line;
  char (&line)[kStoreLineLen] = held_line.get();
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

// The new store in the draft: false when a write failed, or when the old
// store is there but could not be read to its end.
bool write_next_version(int out_fd, std::string_view serial, std::string_view entry_line) {
  if (!platform::write_all(out_fd, entry_line)) return false;
  platform::TextFile old_store(kStorePath, platform::Contents::secret);
  if (!old_store.ok()) return !platform::exists(kStorePath);
  return copy_other_entries(old_store, serial, out_fd) && !old_store.failed();
}

}  // namespace

std::optional<int> find_entry(std::string_view serial, StoreWords& words) {
  std::optional<int> found;
  find_entries(std::span(&serial, 1), std::span(&words, 1), std::span(&found, 1));
  return found;
}

void find_entries(std::span<const std::string_view> serials, std::span<StoreWords> words,
                  std::span<std::optional<int>> found) {
  for (auto& f : found) f.reset();
  platform::TextFile store(kStorePath, platform::Contents::secret);
  if (!store.ok()) return;
  std::size_t left = serials.size();
  Wiped<StoreWords> held_words;
  StoreWords& line_words = held_words.get();
  Wiped<char[kStoreLineLen]> held_line;
  char (&line)[kStoreLineLen] = held_line.get();
  // A line read before a failed read is whole and still the disk's own.
  while (left > 0 && store.lines().next_line(line)) {
    // A line without words of its own still holds the serial of the line
    // before: it must not answer for it.
    const int count = parse_store_line(trimmed(line), line_words);
    if (count == 0) continue;
    for (std::size_t i = 0; i < serials.size(); ++i) {
      if (found[i] || text::field_text(line_words.serial) != serials[i]) continue;
      words[i] = line_words;
      found[i] = count;
      --left;
    }
  }
}

bool replace_store(std::string_view serial, std::string_view entry_line) {
  platform::ExclusiveLock lock(kStoreLockPath);
  if (!lock.held()) return false;
  platform::Draft next(kStoreNextPath, kStorePath, kSecretMode);
  if (!next.ok() || !write_next_version(next.fd(), serial, entry_line) || !next.publish()) return false;
  copy_store_to_flash();
  return true;
}

}  // namespace quarn::security
