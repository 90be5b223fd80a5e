#pragma once
// A temporary folder that goes with everything in it.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace autostart::testing {

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "autostart-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

}  // namespace autostart::testing
