// XML text out through a small fixed buffer, handed to a callback whenever it
// fills, so a whole document never has to sit in memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::report {

class XmlSink {
 public:
  // Receives each run of text in order; false stops the output as failed.
  using Emit = bool (*)(void* context, std::string_view text);

  XmlSink(Emit emit, void* context) : emit_(emit), context_(context) {}
  XmlSink(const XmlSink&) = delete;
  XmlSink& operator=(const XmlSink&) = delete;

  // Markup, as is.
  void markup(std::string_view text);
  // A value from outside (USB descriptors, volume labels, share names):
  // & < > become references, and whatever XML 1.0 cannot carry (control
  // bytes, bytes that are not UTF-8, U+FFFE, U+FFFF) becomes U+FFFD, so the
  // document stays well-formed whatever the devices say. Line breaks become
  // references so that every element keeps its one line.
  void value(std::string_view text);
  // A value in ISO 8859-1 (the drive's password hint), converted to UTF-8:
  // every byte is the character of its number, escaped as value() escapes.
  void latin1_value(std::string_view text);
  // A line of markup around numbers, formatted with printf directives; the
  // text never comes from outside, so it needs no escaping.
  void number(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Hands on what is buffered. False when any emit failed.
  bool flush();

 private:
  void put(std::string_view text);
  template <class SwapAt>
  void put_swapped(std::string_view text, SwapAt swap_at);

  Emit emit_;
  void* context_;
  bool ok_ = true;
  std::size_t used_ = 0;
  char buf_[512];
};

}  // namespace quarn::report
