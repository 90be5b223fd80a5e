// Starting the program again with posix_spawn, which reports a program that cannot be run (glibc
// waits until the child has executed it).
#include <spawn.h>

#include <cstring>

#include "process.hpp"

extern char** environ;

namespace process {

Spawner system_spawner() {
  return [](const std::string& program, const std::vector<std::string>& arguments) -> webshell::Result<void> {
    std::vector<std::string> argv_texts;
    argv_texts.reserve(arguments.size() + 1);
    argv_texts.push_back(program);
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argv_texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) return webshell::make_error(program + ": " + std::strerror(error));
    return {};
  };
}

}  // namespace process
