// XML text out through a buffer the caller owns, handed to a callback
// whenever it fills, so a whole document never has to sit in memory, and a
// buffer as large as the document goes out in one write.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "report/plain_run.h"

namespace quarn::report {

class XmlSink {
 public:
  // Receives each run of text in order; false stops the output as failed.
  using Emit = bool (*)(void* context, std::string_view text);

  // buffer must outlive the sink and hold at least one byte.
  XmlSink(Emit emit, void* context, std::span<char> buffer) : emit_(emit), context_(context), buf_(buffer) {}
  XmlSink(const XmlSink&) = delete;
  XmlSink& operator=(const XmlSink&) = delete;

  // Markup, as is.
  void markup(std::string_view text) { put(text); }
  // A value from outside (USB descriptors, volume labels, share names):
  // & < > become references, and whatever XML 1.0 cannot carry (control
  // bytes, bytes that are not UTF-8, U+FFFE, U+FFFF) becomes U+FFFD, so the
  // document stays well-formed whatever the devices say. Line breaks become
  // references so that every element keeps its one line.
  void value(std::string_view text);
  // A NUL-terminated field's text as value() writes it, never read past
  // the field's width. Inline: a partition's five fields then share one
  // set-up of the scan.
  void field_value(std::span<const char> field) {
    // The terminator is not plain, so the run ends at it: a field of plain
    // text is measured, checked and copied in the one pass.
    if (buf_.size() - used_ >= field.size()) {
      const std::size_t n = plain_run(std::string_view(field.data(), field.size()), buf_.data() + used_);
      if (n == field.size() || field[n] == '\0') {
        used_ += n;
        return;
      }
    }
    escaped_field_value(field);
  }
  // A value in ISO 8859-1 (the drive's password hint), converted to UTF-8:
  // every byte is the character of its number, escaped as value() escapes.
  void latin1_value(std::string_view text);
  // A number as "%lld" writes it.
  void decimal(long long v);
  // A number as "%0*lx" writes it with min_digits as the width.
  void hex(unsigned long v, std::size_t min_digits);

  // Hands on what is buffered. False when any emit failed.
  bool flush();

 private:
  // Most runs fit what is left of the buffer: one copy, no call.
  void put(std::string_view text) {
    if (text.size() <= buf_.size() - used_) {
      if (!text.empty()) std::memcpy(buf_.data() + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    put_across(text);
  }
  void put_across(std::string_view text);
  void escaped_field_value(std::span<const char> field);
  template <class SwapAt>
  void put_swapped(std::string_view text, SwapAt swap_at);

  Emit emit_;
  void* context_;
  std::span<char> buf_;
  bool ok_ = true;
  std::size_t used_ = 0;
};

}  // namespace quarn::report
