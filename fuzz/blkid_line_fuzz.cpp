// blkid's line for a device, read as a label and as a file-system type.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "quarn.h"
#include "storage/blkid_line.h"
#include "text/field.h"

namespace st = quarn::storage;
using quarn::fuzz::inside;

namespace {

constexpr std::string_view kDevice = "/dev/sdb1";

// A value the reader hands back is the inside of a quoted pair of the line.
bool is_quoted_value(std::string_view value, std::string_view line) {
  if (value.empty()) return true;
  const char* before = value.data() - 1;
  const char* after = value.data() + value.size();
  return before > line.data() && after < line.data() + line.size() && *before == '"' && *after == '"' &&
         before[-1] == '=';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quarn::fuzz::for_each_piece(data, size, st::kBlkidLineLen, [&](std::string_view piece, char*) {
    const std::string_view label = st::label_text(piece, kDevice);
    if (label != st::kNoLabel) {
      FUZZ_CHECK(piece.starts_with("/dev/sdb1: "));
      FUZZ_CHECK(inside(label, piece.data(), piece.size()) && is_quoted_value(label, piece));
      // A label may become part of a share or path name: none of the
      // characters that would change what such a name means.
      FUZZ_CHECK(label.find_first_of("/\\:*?\"<>|") == std::string_view::npos);
    }
    const std::string_view type = st::fs_type_text(piece, kDevice);
    if (type != st::kUnknownType) {
      FUZZ_CHECK(piece.starts_with("/dev/sdb1: "));
      FUZZ_CHECK(inside(type, piece.data(), piece.size()) && is_quoted_value(type, piece));
      FUZZ_CHECK(type.find_first_of("\"\\") == std::string_view::npos);
    }
    PartitionRecord p;
    std::memset(&p, 'x', sizeof p);
    quarn::text::copy_into(p.label, label);
    quarn::text::copy_into(p.fs_type, type);
    FUZZ_CHECK(quarn::fuzz::terminated(p.label) && quarn::fuzz::terminated(p.fs_type));
  });
  return 0;
}
