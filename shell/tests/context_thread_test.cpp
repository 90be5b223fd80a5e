/*
 * Tests run_on_joined_thread by observing the thread's id, name and stack size from inside the
 * body, and checks the rethrow and refusal paths.
 */
#include "context_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

struct Observed {
  bool ran = false;
  std::thread::id id;
  std::string name;
  std::size_t stack_size = 0;
};

Observed observe_current_thread() {
  Observed seen;
  seen.ran = true;
  seen.id = std::this_thread::get_id();
  // Sixteen bytes hold the longest Linux thread name, fifteen characters, and its NUL.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  pthread_attr_t attr;
  // pthread_getattr_np reports the running thread's own attributes, so the test sees the stack
  // size the thread was created with.
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &seen.stack_size);
  pthread_attr_destroy(&attr);
  return seen;
}

TEST(ContextThread, RunsTheBodyOnANamedThreadWithAnEightMebibyteStack) {
  Observed seen;
  int err = app::run_on_joined_thread(app::kContextThreadName, app::kContextThreadStackSize,
                                      [&] { seen = observe_current_thread(); });
  ASSERT_EQ(err, 0);
  ASSERT_TRUE(seen.ran);  // joined: the body has finished when the call returns
  EXPECT_NE(seen.id, std::this_thread::get_id());
  EXPECT_EQ(seen.name, "ctx-creation");
  // 8388608 is 8 * 1024 * 1024, the value of kContextThreadStackSize.
  EXPECT_EQ(seen.stack_size, 8388608u);
}

TEST(ContextThread, ThrowsTheBodysExceptionOnTheCallingThread) {
  try {
    app::run_on_joined_thread("worker", app::kContextThreadStackSize,
                              [] { throw std::runtime_error("constant failed to parse"); });
    // Reached only when the call returns instead of rethrowing the body's exception.
    FAIL() << "the body's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "constant failed to parse");
  }
}

TEST(ContextThread, ReportsTheSystemsErrorWhenTheThreadIsRefused) {
  bool ran = false;
  // A stack below the system minimum is refused before any thread exists.
  int err = app::run_on_joined_thread("worker", 1, [&] { ran = true; });
  // pthread_attr_setstacksize's EINVAL is returned before pthread_create is tried, so the body
  // never runs.
  EXPECT_EQ(err, EINVAL);
  EXPECT_FALSE(ran);
}

}  // namespace
