// JSON for scripts, built with nlohmann/json. Field texts come from devices
// and kernel files and may hold any byte; before a text enters a document it
// is made valid UTF-8 the way the XML report does it (each byte that does not
// belong to a well-formed sequence becomes U+FFFD), so that a script sees the
// same character in both.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quarn::cli {

using Json = nlohmann::ordered_json;

// The version of the documents' shape (docs/json.md); raised when a field
// changes meaning or goes away, not when one is added.
inline constexpr int kSchemaVersion = 1;

std::string valid_utf8(std::string_view text);

// A drive's password hint is ISO 8859-1 (one byte a character); the report
// shows it converted, and so does every output of quarn.
std::string latin1_to_utf8(std::string_view text);

// Without leading and trailing blanks.
std::string trimmed(std::string_view text);

// A device text as a document holds it: trimmed, valid UTF-8, and null when
// empty or one of the library's words for "not known".
Json text_or_null(std::string_view text);

// The document as text: two-space indent, one trailing newline.
std::string dump(const Json& doc);
// The document on one line, for a stream of them (one a line).
std::string dump_line(const Json& doc);

}  // namespace quarn::cli
