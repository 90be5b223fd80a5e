#include "context_thread.hpp"

#include <pthread.h>

#include <exception>
#include <string>

namespace app {
namespace {

struct ThreadStart {
  std::string name;
  const std::function<void()>* body;
  std::exception_ptr failure;
};

// No exception may unwind out of a pthread start routine; it is carried over to the joiner.
extern "C" void* thread_start(void* arg) noexcept {
  auto* start = static_cast<ThreadStart*>(arg);
  // Named from inside: a thread that has already ended could not be renamed from outside.
  pthread_setname_np(pthread_self(), start->name.c_str());
  try {
    (*start->body)();
  } catch (...) {
    start->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

int run_on_joined_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& body) {
  ThreadStart start{std::string(name), &body, nullptr};
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr)) return err;
  int err = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (err == 0) err = pthread_create(&thread, &attr, thread_start, &start);
  pthread_attr_destroy(&attr);
  if (err != 0) return err;
  pthread_join(thread, nullptr);
  if (start.failure) std::rethrow_exception(start.failure);
  return 0;
}

}  // namespace app
