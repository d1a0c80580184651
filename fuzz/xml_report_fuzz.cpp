// The device report fed records made of arbitrary bytes: texts that are not
// terminated, not UTF-8, full of markup and control bytes. Whatever the
// records hold, the document must parse as XML, and every value made of
// characters XML can carry must come back from the parser unchanged.
#include <cstddef>
#include <cstring>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include "fuzz/fuzz_support.h"
#include "quarn.h"
#include "report/usb_document.h"
#include "report/xml_sink.h"
#include "text/field.h"

namespace rp = quarn::report;
using quarn::text::field_text;

namespace {

constexpr int kRecords = 2;
constexpr std::size_t kPartitionsFilled = 3;

bool append(void* context, std::string_view text) {
  static_cast<std::string*>(context)->append(text);
  return true;
}

// The code point of the UTF-8 sequence at text[i], advancing i, or -1 for a
// sequence RFC 3629 does not allow (overlong, surrogate, above U+10FFFF, cut).
long next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int extra;
  long cp;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return -1;
  }
  if (i + extra >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr long kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += extra + 1;
  return cp;
}

// Whether every character of text is one that XML 1.0 can carry.
bool all_xml_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const long c = next_code_point(text, i);
    // A bare CR would be read back as LF, so the writer sends it as a reference;
    // the parser then gives it back as CR, which this check accepts.
    const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                    (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!ok) return false;
  }
  return true;
}

std::string content_of(xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string s = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return s;
}

xmlNode* child(xmlNode* parent, const char* name) {
  for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0) return n;
  return nullptr;
}

void check_value(xmlNode* usb, const char* name, std::string_view field) {
  xmlNode* node = child(usb, name);
  FUZZ_CHECK(node != nullptr);
  if (all_xml_chars(field) && content_of(node) != field) {
    std::fprintf(stderr, "<%s> wrote \"%.*s\", read back \"%s\"\n", name, static_cast<int>(field.size()),
                 field.data(), content_of(node).c_str());
    FUZZ_CHECK(!"value changed on its way through the report");
  }
}

// The hint is ISO 8859-1: each byte is the character of its number, and is
// read back as that character in UTF-8 when XML can carry it.
void check_latin1_value(xmlNode* usb, const char* name, std::string_view field) {
  xmlNode* node = child(usb, name);
  FUZZ_CHECK(node != nullptr);
  std::string expected;
  for (const char ch : field) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return;
    if (c < 0x80) {
      expected += ch;
    } else {
      expected += static_cast<char>(0xC0 | (c >> 6));
      expected += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if (content_of(node) != expected) {
    std::fprintf(stderr, "<%s> wrote \"%.*s\", read back \"%s\"\n", name, static_cast<int>(field.size()),
                 field.data(), content_of(node).c_str());
    FUZZ_CHECK(!"value changed on its way through the report");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The input fills each record's own fields, then a few partitions of each.
  static DeviceRecord records[kRecords];
  std::memset(records, 0, sizeof records);
  auto fill = [&](void* dst, std::size_t len) {
    const std::size_t n = size < len ? size : len;
    std::memcpy(dst, data, n);
    data += n;
    size -= n;
  };
  for (DeviceRecord& r : records) fill(&r, offsetof(DeviceRecord, partitions));
  for (DeviceRecord& r : records) fill(r.partitions, kPartitionsFilled * sizeof(PartitionRecord));

  std::string doc;
  {
    static char buffer[4096];
    rp::XmlSink out(append, &doc, buffer);
    rp::write_document_head(out);
    for (DeviceRecord& r : records) {
      rp::apply_revision_rule(r);
      rp::write_usb_block(r, out);
    }
    rp::write_document_tail(out);
    FUZZ_CHECK(out.flush());
  }

  xmlDoc* parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "report.xml", nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!parsed) {
    std::fwrite(doc.data(), 1, doc.size(), stderr);
    FUZZ_CHECK(!"report is not well-formed");
  }
  xmlNode* usb = child(xmlDocGetRootElement(parsed), "usb");
  for (const DeviceRecord& r : records) {
    FUZZ_CHECK(usb != nullptr);
    check_value(usb, "map_dev", field_text(r.map_dev));
    if (r.serial_num[0] != '\0') check_value(usb, "SN", field_text(r.serial_num));
    check_value(usb, "revision", field_text(r.fw_ver));
    check_latin1_value(usb, "password_hint", field_text(r.password_hint));
    check_value(usb, "share_base", field_text(r.share_base));
    do {
      usb = usb->next;
    } while (usb && usb->type != XML_ELEMENT_NODE);
  }
  xmlFreeDoc(parsed);
  return 0;
}
