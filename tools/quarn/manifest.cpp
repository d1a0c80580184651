/*
 * Converts a capture's manifest between the struct and its JSON text. manifest_of_this_build fills
 * in only versions and build ids; the caller supplies the rest before manifest_json writes it.
 * Writer and parser spell the keys separately, so a renamed key must change in both. read_manifest
 * keeps two cases apart: no text gives nullopt, while text that does not parse throws Failure.
 */
#include "manifest.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "file_io.h"
#include "quarn.h"

namespace quarn::cli {
namespace {

using nlohmann::json;

std::string hex_id(uint32_t id) {
  char text[16];
  // Pads to four digits, 0x1a giving "001a"; a full 32-bit value takes eight and still fits.
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
  return text;
}

// strnlen stops at the field's end, so a field filled without a NUL is read correctly.
std::string bounded(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

Manifest manifest_of_this_build() {
  const QuarnBuildInfo& build = *quarn_build_info();
  Manifest m;
  m.quarn_version = QUARN_TOOL_VERSION;
  m.library_version = bounded(build.version, sizeof build.version);
  m.build_type = bounded(build.build_type, sizeof build.build_type);
  m.house_vendor_id = hex_id(build.house_vendor_id);
  m.dual_disk_product_id = hex_id(build.dual_disk_product_id);
  return m;
}

std::string manifest_json(const Manifest& m) {
  // Started as an array so that an empty list is written as [] and not as null.
  json left_out = json::array();
  for (const LeftOut& l : m.left_out) left_out.push_back({{"what", l.what}, {"why", l.why}});
  const json doc = {
      {"format", m.format},
      {"quarn_version", m.quarn_version},
      {"library", {{"version", m.library_version}, {"build_type", m.build_type},
                   {"house_vendor_id", m.house_vendor_id}, {"dual_disk_product_id", m.dual_disk_product_id}}},
      {"kernel_release", m.kernel_release.empty() ? json(nullptr) : json(m.kernel_release)},
      {"taken_at", m.taken_at},
      {"source", m.source},
      {"files", m.files},
      {"tools_missing", m.tools_missing},
      {"left_out", left_out},
      {"notes", m.notes},
  };
  // Texts from the system may hold any byte: replaced, never a throw.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Manifest parse_manifest(const std::string& text, const std::string& where) {
  try {
    const json doc = json::parse(text);
    Manifest m;
    // at() makes a key mandatory, here and for the library and its two ids; value() lets the
    // others be absent, though a wrong type still throws.
    m.format = doc.at("format").get<int>();
    m.quarn_version = doc.value("quarn_version", "");
    const json& lib = doc.at("library");
    m.library_version = lib.value("version", "");
    m.build_type = lib.value("build_type", "");
    m.house_vendor_id = lib.at("house_vendor_id").get<std::string>();
    m.dual_disk_product_id = lib.at("dual_disk_product_id").get<std::string>();
    // An unknown release is written as null, on which value() would throw, so the type is tested
    // first.
    if (doc.contains("kernel_release") && doc["kernel_release"].is_string())
      m.kernel_release = doc["kernel_release"].get<std::string>();
    m.taken_at = doc.value("taken_at", "");
    m.source = doc.value("source", "");
    m.files = doc.value("files", 0);
    m.tools_missing = doc.value("tools_missing", std::vector<std::string>{});
    for (const json& l : doc.value("left_out", json::array()))
      m.left_out.push_back({l.value("what", ""), l.value("why", "")});
    m.notes = doc.value("notes", std::vector<std::string>{});
    return m;
  } catch (const json::exception& e) {
    // Syntax errors, missing keys and wrong types all end up here.
    throw Failure(where + " is not a capture manifest: " + e.what());
  }
}

std::optional<Manifest> read_manifest(const std::string& root) {
  const std::string path = root + "/" + kManifestName;
  const auto text = read_file(path);
  if (!text) return std::nullopt;
  return parse_manifest(*text, path);
}

}  // namespace quarn::cli
