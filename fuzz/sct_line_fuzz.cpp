// sdparm's output, line by line as the sleep probe reads it, for the field's
// old and new names, against a reading of the rule written with the standard
// library's streams.
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/lines.h"
#include "power/sct_line.h"
#include "quarn.h"

namespace pw = quarn::power;

namespace {

bool expected(const std::string& line, const std::string& field) {
  std::istringstream words(line);
  std::string first;
  words >> first;
  return first == field && line.find(field + " not found in Power condition mode page") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quarn::fuzz::for_each_piece(data, size, pw::kSdparmLineLen, [&](std::string_view, char* line) {
    Clean_End_Character(line);
    for (const pw::TimerField& field : {pw::kSct, pw::kSzct})
      FUZZ_CHECK(pw::reports_field(line, field) == expected(line, field.name));
  }, quarn::fuzz::Reading::lines);
  return 0;
}
