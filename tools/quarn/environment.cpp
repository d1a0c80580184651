#include "environment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "errors.h"
#include "quarn.h"

namespace quarn::cli {
namespace fs = std::filesystem;

std::string existing_directory(const std::string& dir, const std::string& what) {
  std::error_code ec;
  const fs::path path = fs::canonical(dir, ec);
  if (ec) throw Failure(what + " " + dir + ": " + ec.message());
  if (!fs::is_directory(path, ec)) throw Failure(what + " " + dir + ": not a directory");
  return path.string();
}

std::string apply_root(const std::optional<std::string>& dir) {
  if (dir) {
    std::string root = existing_directory(*dir, "root");
    if (root == "/") root.clear();
    ::setenv("QUARN_SYSROOT", root.c_str(), 1);
    return root;
  }
  // An inherited root is held to what --root is held to, so that the
  // commands and their messages see the same directory the library does.
  const char* inherited = std::getenv("QUARN_SYSROOT");
  if (inherited == nullptr || *inherited == '\0') return "";
  return apply_root(std::string(inherited));
}

namespace {

bool on_path(const std::string& path, const std::string& dir) {
  const std::string padded = ":" + path + ":";
  return padded.find(":" + dir + ":") != std::string::npos;
}

}  // namespace

void apply_tools(const std::optional<std::string>& dir) {
  const char* current = std::getenv("PATH");
  std::string path = current ? current : "/usr/bin:/bin";
  if (dir) path = existing_directory(*dir, "tools directory") + ":" + path;
  for (const char* sbin : {"/usr/sbin", "/sbin"}) {
    if (!on_path(path, sbin)) path += std::string(":") + sbin;
  }
  ::setenv("PATH", path.c_str(), 1);
}

void apply_debug(bool on) { dbg_flag = on ? 1 : 0; }

std::string report_path(const std::string& root) { return root + "/var/www/xml/usb_info.xml"; }

}  // namespace quarn::cli
