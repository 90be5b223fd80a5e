// The system's spawner starts real programs.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process.hpp"

namespace process {
namespace {

namespace fs = std::filesystem;

TEST(SystemSpawner, StartsTheProgramWithItsArgumentsOrSaysWhyNot) {
  std::string pattern = (fs::temp_directory_path() / "spawn-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const fs::path program = dir / "new copy";
  const fs::path record = dir / "record";
  // The script writes $0 and each argument, each followed by '|', to a .part file and then renames
  // it. The record therefore appears only once it is complete.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" << record.string() << ".part'\nmv '"
                         << record.string() << ".part' '" << record.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);

  // An argument with a space and an empty one check that each reaches the program as a single argv
  // entry.
  auto started = system_spawner()(program.string(), {"two words", ""});
  ASSERT_TRUE(started.ok()) << started.error();
  // The new copy runs on its own; wait for its record (a bound on a hang, not a measurement).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  // After the program path, "two words|" is followed by "|" alone, which is the empty argument
  // kept as an empty field.
  EXPECT_EQ(text.str(), program.string() + "|two words||");

  auto missing = system_spawner()((dir / "gone").string(), {});
  EXPECT_FALSE(missing.ok());
  if (!missing.ok()) {
    EXPECT_EQ(missing.error(), (dir / "gone").string() + ": No such file or directory");
  }
  // The record was created by shell redirection, so it has no execute permission and must fail to
  // start.
  auto not_executable = system_spawner()(record.string(), {});
  EXPECT_FALSE(not_executable.ok());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace process
