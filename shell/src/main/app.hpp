#pragma once
// The program's start-up: the real context builder, thread and application, with the facilities
// in their fixed order.

namespace app {

// Runs the program with the process's arguments and ends the process with its exit code.
[[noreturn]] void main(int argc, char** argv);

}  // namespace app
