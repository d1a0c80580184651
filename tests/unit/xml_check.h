// Reports written by the tests are checked with a real XML parser.
#pragma once

#include <cstdio>
#include <string>

namespace quarn::test {

inline std::string run_command(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = ::pclose(p);
    if (status) *status = rc;
  } else if (status) {
    *status = -1;
  }
  return out;
}

// Empty when xmllint finds the file well-formed, else what it says.
inline std::string xml_errors(const std::string& host_path) {
  int status = 0;
  std::string out = run_command("xmllint --noout '" + host_path + "' 2>&1", &status);
  if (status != 0 && out.empty()) out = "xmllint failed with status " + std::to_string(status);
  return out;
}

// The string value of an XPath expression, as the parser decodes it (xmllint
// ends it with one line feed of its own).
inline std::string xml_string(const std::string& host_path, const std::string& expr) {
  std::string value = run_command("xmllint --xpath 'string(" + expr + ")' '" + host_path + "' 2>/dev/null");
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace quarn::test
