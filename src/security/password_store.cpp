// Unlock passwords that users asked the appliance to remember, one entry per
// disk serial number, and the one-time hand-over to the hot-plug handler.
// Passwords never reach the trace, a tool's arguments or any file but the
// store (encoded) and the one-time file.
#include <cstring>

#include "quarn.h"
#include "security/handoff.h"
#include "security/store_file.h"
#include "security/store_line.h"
#include "security/wiped.h"
#include "table/table.h"
#include "text/field.h"
#include "trace/trace.h"

namespace {

namespace sec = quarn::security;
using quarn::text::c_text;
using quarn::text::copy_into;
using quarn::text::field_text;

constexpr int kRememberFlag = 1;
// Places of the words in a store line, counted from 1.
constexpr int kAutoMountWord = 2;
constexpr int kPasswordWord = 3;
constexpr std::size_t kDecodedLen = 64;
constexpr std::size_t kLookupPasswdLen = 128;
constexpr std::size_t kSerialArgLen = QUARN_TEXT_LEN + 1;

// A password that cannot be kept whole, or a store that cannot be replaced,
// ends the save: the handler is not signalled to unlock with a password that
// is not where it will look, and the caller sees kNotHandedOver.
int remember_password(std::string_view serial, std::string_view auto_mount, const char* passwd) {
  QUARN_TRACE("serial_num=%.*s\n", static_cast<int>(serial.size()), serial.data());
  QUARN_TRACE("auto_mount=%.*s\n", static_cast<int>(auto_mount.size()), auto_mount.data());
  sec::Wiped<char[sec::kEncodedLen]> encoded;
  if (LIB_USB_Encode_b64(encoded.get(), passwd, static_cast<int>(sizeof encoded.get())) < 0) return sec::kNotHandedOver;
  sec::Wiped<char[sec::kStoreLineLen]> entry;
  const bool formatted = sec::format_store_entry(entry.get(), serial, auto_mount, c_text(encoded.get()));
  const bool replaced = formatted && sec::replace_store(serial, c_text(entry.get()));
  if (!replaced) {
    QUARN_TRACE("unlock password store not replaced\n");
    return sec::kNotHandedOver;
  }
  return 0;
}

// The serial a lookup of the record is asked with: the field as a C string
// of its width, as the exported call receives it.
std::string_view cut_serial(std::string_view serial) { return quarn::text::slice(serial, 0, kSerialArgLen - 1); }

// One call's matching lines, static: a line's words are too large to keep
// fourteen of on the stack, and the library runs one thread per process.
// Wiped at the end of the call.
sec::StoreWords lookup_words[MAX_USB_DEVICES];

// What LIB_Read_Unlocking_Passowrd hands back for the line found (supplied:
// the words it supplied itself, nullopt for none), with its trace.
int hand_back(std::string_view serial, std::optional<int> supplied, const sec::StoreWords& words, char* auto_mount,
              char* passwd) {
  if (auto_mount) copy_into(std::span(auto_mount, QUARN_AUTO_MOUNT_LEN), "0");
  if (passwd) passwd[0] = '\0';
  // No line is saved under a serial with white space, and a line's serial is
  // its first word only: such a serial has no entry.
  if (!supplied) return -1;
  sec::Wiped<char[kDecodedLen + 1]> held_decoded;
  char (&decoded)[kDecodedLen + 1] = held_decoded.get();
  const int decoded_len = *supplied >= kPasswordWord
                              ? LIB_USB_Decode_b64(decoded, words.encoded, static_cast<int>(kDecodedLen))
                              : 0;
  // Bytes decoded before a bad character would be a password nobody gave;
  // and without a password the handler must not mount on its own either, so
  // such an entry hands back nothing.
  if (decoded_len < 0) {
    QUARN_TRACE("password of serial_num=%.*s does not decode\n", static_cast<int>(serial.size()), serial.data());
    return -1;
  }
  // The words a shorter line lacks still hold those of an earlier line: another
  // disk's flag and password. A save with an empty password writes such a
  // line, so only the matching line's own words are handed back.
  if (auto_mount && *supplied >= kAutoMountWord)
    copy_into(std::span(auto_mount, QUARN_AUTO_MOUNT_LEN), field_text(words.auto_mount));
  QUARN_TRACE("auto_mount=%s\n", auto_mount ? auto_mount : "");
  QUARN_TRACE("passwd_hint=%s\n", *supplied >= sec::kStoreLineWords ? words.hint : "");
  if (passwd) copy_into(std::span(passwd, QUARN_PASSWD_BUF_LEN), c_text(decoded));
  return 0;
}

}  // namespace

extern "C" {

int LIB_Save_Unlocking_Passowrd(const char* add_dev, const char* serial_num, const char* auto_mount,
                                const char* passwd, int remember) {
  const char* const password = passwd ? passwd : "";
  if (remember == kRememberFlag) {
    const std::string_view serial = c_text(serial_num);
    const std::string_view flag = c_text(auto_mount);
    if (!sec::storable_entry(serial, flag, password)) {
      QUARN_TRACE("entry for serial_num=%.*s cannot be stored\n", static_cast<int>(serial.size()),
                  serial.data());
      return sec::kNotHandedOver;
    }
    if (remember_password(serial, flag, password) != 0) return sec::kNotHandedOver;
  } else if (!sec::write_one_time_password(password)) {
    return sec::kNotHandedOver;
  }
  return sec::signal_hotplug(c_text(add_dev));
}

int LIB_Read_Unlocking_Passowrd(const char* serial_num, char* auto_mount, char* passwd) {
  const std::string_view serial = c_text(serial_num);
  sec::Wiped<sec::StoreWords> held_words;
  sec::StoreWords& words = held_words.get();
  const auto supplied = sec::is_one_word(serial) ? sec::find_entry(serial, words) : std::nullopt;
  return hand_back(serial, supplied, words, auto_mount, passwd);
}

void Search_Unlocking_Passwd(void) {
  // One read of the store for every disk, each looked up as its own call
  // would look it up. A serial with white space has no entry: it asks with
  // the empty serial, which no line has.
  std::string_view serials[MAX_USB_DEVICES];
  bool any = false;
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    const std::string_view serial = cut_serial(field_text(stor_info[i].serial_num));
    const bool asked = quarn::has_disk(stor_info[i]) && sec::is_one_word(serial);
    serials[i] = asked ? serial : std::string_view();
    any = any || asked;
  }
  std::optional<int> supplied[MAX_USB_DEVICES];
  if (any) sec::find_entries(serials, lookup_words, supplied);
  for (int i = 0; i < MAX_USB_DEVICES; ++i) {
    DeviceRecord& record = stor_info[i];
    if (!quarn::has_disk(record)) continue;
    char auto_mount[QUARN_AUTO_MOUNT_LEN];
    sec::Wiped<char[kLookupPasswdLen]> passwd;
    if (hand_back(cut_serial(field_text(record.serial_num)), supplied[i], lookup_words[i], auto_mount,
                  passwd.get()) == 0)
      copy_into(record.passwd, c_text(passwd.get()));
  }
  ::explicit_bzero(lookup_words, sizeof lookup_words);
}

}  // extern "C"
