// The share manager's list, /etc/shared_name, piece by piece: the two words,
// whether a partition's mount name fits, and the disk's base share name.
#include <cctype>

#include "fuzz/fuzz_support.h"
#include "storage/share_line.h"

namespace st = quarn::storage;
using quarn::fuzz::inside;

namespace {

bool is_word(std::string_view w) {
  if (w.empty()) return false;
  for (const char c : w)
    if (std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The first bytes name the partition looked up; the rest is the list.
  const std::size_t name_len = size > 0 ? data[0] % 8 : 0;
  if (size < 1 + name_len) return 0;
  const std::string_view part_name(reinterpret_cast<const char*>(data + 1), name_len);
  quarn::fuzz::for_each_piece(data + 1 + name_len, size - 1 - name_len, st::kSharePieceLen,
                              [&](std::string_view piece, char*) {
    const auto share = st::parse_share_line(piece);
    if (!share) return;
    FUZZ_CHECK(is_word(share->share_name) && is_word(share->mount_name));
    FUZZ_CHECK(inside(share->share_name, piece.data(), piece.size()));
    FUZZ_CHECK(inside(share->mount_name, piece.data(), piece.size()));
    FUZZ_CHECK(share->share_name.data() + share->share_name.size() <= share->mount_name.data());
    if (st::mount_name_fits(share->mount_name, part_name)) {
      FUZZ_CHECK(share->mount_name.find("USB") != std::string_view::npos);
      FUZZ_CHECK(share->mount_name.size() > 5 && share->mount_name.substr(5) == part_name.substr(2));
    }
    if (const auto base = st::share_base_of(share->share_name, part_name)) {
      FUZZ_CHECK(inside(*base, share->share_name.data(), share->share_name.size()));
      FUZZ_CHECK(base->data() == share->share_name.data());
    }
  });
  return 0;
}
