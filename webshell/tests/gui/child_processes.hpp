#pragma once
// The web engine's helper processes among this test process's children.

#include <string_view>
#include <vector>

#include <sys/types.h>

namespace webshell::gui_test {

// Children of this process whose name (as the kernel keeps it: 15 characters) starts with `name`.
std::vector<pid_t> child_processes(std::string_view name);

}  // namespace webshell::gui_test
