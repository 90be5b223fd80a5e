#pragma once
// A worker thread that is joined at once: the context is built on a stack of its own size, while
// the main thread waits for it.

#include <cstddef>
#include <functional>
#include <string_view>

namespace app {

// Linux limits thread names to 15 characters.
inline constexpr std::string_view kContextThreadName = "ctx-creation";
inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;

// Runs `body` on a new thread with the given name and stack size and waits for it to end.
// Returns 0, or the system's error number when the thread could not be created (then `body`
// never ran). An exception that leaves `body` is thrown again here, on the calling thread.
using JoinedThreadRunner =
    std::function<int(std::string_view name, std::size_t stack_size, const std::function<void()>& body)>;

int run_on_joined_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& body);

}  // namespace app
