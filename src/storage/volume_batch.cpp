#include "storage/volume_batch.h"

#include <cstring>

#include "platform/process.h"
#include "platform/root.h"
#include "storage/volume_probe.h"
#include "text/field.h"

namespace quarn::storage {
namespace {

constexpr std::string_view kLabelKey = "LABEL";
constexpr std::string_view kTypeKey = "TYPE";
constexpr std::string_view kDeviceEnd = ": ";
constexpr std::string_view kLabelHead = ": LABEL=\"";
constexpr std::string_view kLabelTail = "\"\n";

// Appends as much of text as fits before the last byte of out.
void append(std::span<char> out, std::size_t& used, std::string_view text) {
  const std::size_t room = out.size() - 1 - used;
  const std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(out.data() + used, text.data(), n);
  used += n;
}

// The label `blkid -s LABEL DEV` gives for a device whose `blkid DEV` line
// holds the LABEL value raw (nullopt: none) and no `^\`.
std::string_view label_answer(std::string_view device, std::optional<std::string_view> raw,
                              std::span<char> label_line) {
  // `blkid -s LABEL DEV` prints nothing for a device without a label.
  if (!raw) return label_text({}, device);
  // The line that call prints, whole, reads back as the value itself: its
  // escapes read the same, and its closing quote stands at the line's end.
  if (device.size() + kLabelHead.size() + raw->size() + kLabelTail.size() < kBlkidLineLen) return label_from_value(raw);
  // Cut where that call cuts it, it is read as that call reads it.
  std::size_t used = 0;
  const std::span<char> out = label_line.first(kBlkidLineLen);
  for (const std::string_view part : {device, kLabelHead, *raw, kLabelTail}) append(out, used, part);
  out[used] = '\0';
  return label_text(std::string_view(out.data(), used), device);
}

}  // namespace

VolumeAnswer answer_from_line(std::string_view line, std::string_view device, std::span<char> label_line) {
  VolumeAnswer a{};
  a.ambiguous = line.find("^\\") != std::string_view::npos;
  if (a.ambiguous) return a;
  // `blkid DEV` is read up to its first 255 characters: a line no longer is
  // read whole there, and one reading of its pairs gives both values.
  const bool whole = line.size() < kBlkidLineLen;
  constexpr std::string_view kKeys[] = {kLabelKey, kTypeKey};
  std::optional<std::string_view> values[2];
  const std::string_view pairs = text::slice(line, device.size() + kDeviceEnd.size());
  blkid_values(pairs, std::span(kKeys).first(whole ? 2 : 1), std::span(values).first(whole ? 2 : 1));
  a.type = whole ? type_from_value(values[1]) : fs_type_text(text::slice(line, 0, kBlkidLineLen - 1), device);
  a.label = label_answer(device, values[0], label_line);
  return a;
}

void VolumeBatch::clear() {
  count_ = 0;
  cursor_ = 0;
  args_used_ = 0;
}

std::size_t VolumeBatch::add(std::string_view name, char* label, char* type) {
  Device& d = devices_[count_];
  d = Device{};
  d.label = label;
  d.type = type;
  // The path is made in place behind the last one; a path that does not fit
  // there is made again on the stack to tell a device the batch has no room
  // for from one that is not probed at all.
  const std::size_t room = kArgBytes - args_used_;
  const std::span<char> out(args_ + args_used_, room < platform::kPathMax ? room : platform::kPathMax);
  if (probe_arg(out, name)) {
    const std::size_t len = std::strlen(out.data());
    d.path_at = static_cast<uint32_t>(args_used_);
    d.path_len = static_cast<uint16_t>(len);
    args_used_ += len + 1;
  } else if (room < platform::kPathMax) {
    char arg[platform::kPathMax];
    d.alone = probe_arg(arg, name);
  }
  return count_++;
}

std::size_t VolumeBatch::find(std::string_view line) {
  const auto about = [&](const Device& d) {
    return in_start(d) && !d.answered && blkid_pairs(line, path(d)).has_value();
  };
  for (std::size_t step = 0; step < count_; ++step) {
    const std::size_t i = (cursor_ + step) % count_;
    if (about(devices_[i])) {
      cursor_ = i + 1;
      return i;
    }
  }
  return count_;
}

void VolumeBatch::store(Device& d, std::string_view label, std::string_view type) {
  store_answer(std::span(d.label, QUARN_TEXT_LEN), label);
  store_answer(std::span(d.type, QUARN_FS_TYPE_LEN), type);
  d.answered = true;
}

void VolumeBatch::take_output(platform::LineReader& lines) {
  while (const auto line = lines.next_line_view(line_)) {
    const std::string_view piece(line->data(), line->size());
    const std::size_t i = find(piece);
    if (i == count_) continue;
    Device& d = devices_[i];
    const bool cut = piece.size() == kLineLen - 1 && !piece.ends_with('\n');
    const VolumeAnswer a = cut ? VolumeAnswer{} : answer_from_line(piece, path(d), label_line_);
    if (cut || a.ambiguous) {
      d.alone = true;
    } else {
      store(d, a.label, a.type);
    }
  }
}

void VolumeBatch::run() {
  std::size_t n = 0;
  for (const char* word : {"blkid", "-c", "/dev/null"}) argv_[n++] = word;
  const std::size_t first_device = n;
  for (std::size_t i = 0; i < count_; ++i) {
    if (in_start(devices_[i])) argv_[n++] = args_ + devices_[i].path_at;
  }
  argv_[n] = nullptr;
  if (n > first_device) {
    platform::ToolRun blkid(argv_, platform::Stderr::inherit);
    if (blkid.ok()) take_output(blkid.lines());
    blkid.finish();
  }
  // Nothing printed, or nothing asked: no label and no file system, as the
  // single calls say.
  for (std::size_t i = 0; i < count_; ++i) {
    Device& d = devices_[i];
    if (!d.alone && !d.answered) store(d, kNoLabel, kUnknownType);
  }
}

}  // namespace quarn::storage
