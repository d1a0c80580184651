// The pass's one blkid start against the two calls per partition: tags of a
// few devices, printed as blkid prints them, read by the batch from the
// batch's output and by the single readers from what `blkid DEV` and
// `blkid -s LABEL DEV` print. Both must give the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "platform/lines.h"
#include "quarn.h"
#include "storage/blkid_line.h"
#include "storage/volume_batch.h"
#include "storage/volume_probe.h"

namespace st = quarn::storage;

namespace {

const char* const kKeys[] = {"LABEL", "TYPE", "SEC_TYPE", "UUID", "PTTYPE", "LABEL_FATBOOT", "PARTLABEL", "BLOCK_SIZE"};

// A tag value as blkid writes it: quote and backslash escaped, the upper half
// in M- notation and control bytes in ^ notation.
std::string printed(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw) {
    if (c >= 128) {
      out += "M-";
      c -= 128;
    }
    if (c < 32 || c == 127) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out;
}

// What a command printed, read back as the single calls read it: the first
// piece of the first line, from a buffer cleared beforehand.
std::string_view first_line(const std::string& text, char (&line)[st::kBlkidLineLen]) {
  std::memset(line, 0, sizeof line);
  static const int fd = ::memfd_create("single", 0);
  FUZZ_CHECK(fd >= 0 && ::ftruncate(fd, 0) == 0 &&
             ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
             ::lseek(fd, 0, SEEK_SET) == 0);
  quarn::platform::LineReader lines(fd);
  return lines.next_piece(line).value_or(std::string_view());
}

struct Fields {
  char label[QUARN_TEXT_LEN];
  char type[QUARN_FS_TYPE_LEN];
};

st::VolumeBatch batch;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // A root of any length, so that lines end on both sides of 255 characters.
  std::string root = "/r";
  root += std::string(in.ConsumeIntegralInRange<std::size_t>(0, 300), 'p');
  ::setenv("QUARN_SYSROOT", root.c_str(), 1);
  const std::size_t devices = in.ConsumeIntegralInRange<std::size_t>(1, 5);
  std::vector<std::string> names;
  std::vector<std::string> full_lines;
  std::vector<std::string> label_lines;
  std::string output;
  for (std::size_t i = 0; i < devices; ++i) {
    names.push_back("sdb" + std::to_string(i + 1));
    const std::string dev = root + "/dev/" + names.back();
    std::string pairs;
    std::string label_line;
    bool used[std::size(kKeys)] = {};
    const std::size_t tags = in.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t t = 0; t < tags; ++t) {
      const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1);
      const std::string value = printed(in.ConsumeRandomLengthString(200));
      if (used[k]) continue;  // blkid prints each tag once
      used[k] = true;
      pairs += (pairs.empty() ? "" : " ") + std::string(kKeys[k]) + "=\"" + value + "\"";
      if (k == 0) label_line = dev + ": LABEL=\"" + value + "\"\n";
    }
    // A device with nothing on it prints nothing.
    const std::string line = pairs.empty() ? "" : dev + ": " + pairs + "\n";
    full_lines.push_back(line);
    label_lines.push_back(label_line);
    output += line;
  }

  std::vector<Fields> batched(devices);
  std::memset(batched.data(), 'x', devices * sizeof(Fields));
  batch.clear();
  for (std::size_t i = 0; i < devices; ++i) batch.add(names[i], batched[i].label, batched[i].type);
  static const int fd = ::memfd_create("batch", 0);
  FUZZ_CHECK(fd >= 0 && ::ftruncate(fd, 0) == 0 &&
             ::pwrite(fd, output.data(), output.size(), 0) == static_cast<ssize_t>(output.size()) &&
             ::lseek(fd, 0, SEEK_SET) == 0);
  quarn::platform::LineReader lines(fd);
  batch.take_output(lines);

  for (std::size_t i = 0; i < devices; ++i) {
    const bool ambiguous = full_lines[i].find("^\\") != std::string::npos;
    FUZZ_CHECK(batch.alone(i) == (full_lines[i].size() >= st::VolumeBatch::kLineLen || ambiguous));
    if (batch.alone(i)) continue;
    const std::string dev = root + "/dev/" + names[i];
    char line[st::kBlkidLineLen];
    Fields single;
    std::memset(&single, 'x', sizeof single);
    st::store_answer(single.label, st::label_text(first_line(label_lines[i], line), dev));
    st::store_answer(single.type, st::fs_type_text(first_line(full_lines[i], line), dev));
    if (full_lines[i].empty()) {
      // No line: run() gives the defaults, which the single calls give too.
      FUZZ_CHECK(std::strcmp(single.label, "N/A") == 0 && std::strcmp(single.type, "unknown") == 0);
      continue;
    }
    FUZZ_CHECK(std::memcmp(&single, &batched[i], sizeof single) == 0);
  }
  return 0;
}
