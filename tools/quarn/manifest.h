// quarn-snapshot.json, the manifest of a capture: what took it (quarn and
// library versions, the library's build ids), on which kernel and when, and
// what it left out and why. A replay reads it to warn when its own library
// would decide differently from the appliance's. docs/capture.md documents
// the fields.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarn::cli {

inline constexpr const char* kManifestName = "quarn-snapshot.json";

struct LeftOut {
  std::string what;
  std::string why;
};

struct Manifest {
  int format = 1;
  std::string quarn_version;
  std::string library_version;
  std::string build_type;
  std::string house_vendor_id;       // four lower-case hex digits
  std::string dual_disk_product_id;  // four lower-case hex digits
  std::string kernel_release;        // empty when unknown
  std::string taken_at;              // UTC, ISO 8601
  std::string source;                // "/" or the tree it was taken from
  int files = 0;
  std::vector<std::string> tools_missing;
  std::vector<LeftOut> left_out;
  std::vector<std::string> notes;
};

// A manifest filled with the facts of this quarn and its loaded library.
Manifest manifest_of_this_build();

std::string manifest_json(const Manifest& m);
// Throws Failure naming `where` for text that is not a manifest.
Manifest parse_manifest(const std::string& json, const std::string& where);

// The capture's manifest under `root`, or nullopt when root holds none.
std::optional<Manifest> read_manifest(const std::string& root);

}  // namespace quarn::cli
