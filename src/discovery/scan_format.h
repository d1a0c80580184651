// Kernel lines read the way the C library's scanf family reads them: the
// device list's grammar is defined by those rules (a speed of "1.5" reads as
// 1, a value the scan does not reach keeps what it held), so they are kept
// exactly, one directive at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarn::discovery {

class FormatScan {
 public:
  explicit FormatScan(std::string_view text) : rest_(text) {}

  // Literal text of a format: a blank matches any run of white space, none
  // included; every other character must match exactly.
  FormatScan& literal(std::string_view text);
  // %d: blanks skipped, an optional sign, base-10 digits (saturated to 32 bits).
  FormatScan& decimal(int32_t& out);
  // %x: blanks skipped, an optional sign and 0x, hexadecimal digits.
  FormatScan& hex(uint32_t& out);
  // %s: blanks skipped, then everything up to the next blank, cut to fit out.
  FormatScan& word(std::span<char> out);

  // False once a directive has failed; later directives then do nothing, and
  // their targets keep their values.
  bool ok() const { return ok_; }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

// A whole base-10 number at the start of text, as %d reads it.
std::optional<int32_t> parse_decimal(std::string_view text);

}  // namespace quarn::discovery
