#include "argument_secrets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The argument memory as the kernel shows it: every argument with its NUL, one after another.
std::string argument_memory(const std::vector<std::string>& arguments, bool forget) {
  std::string memory;
  for (const auto& argument : arguments) memory += argument + '\0';
  std::vector<char*> argv;
  for (std::size_t at = 0; at < memory.size(); at = memory.find('\0', at) + 1) argv.push_back(memory.data() + at);
  if (forget) app::forget_url_secrets(static_cast<int>(argv.size()), argv.data());
  return memory;
}

TEST(ArgumentSecrets, TheQueryAndFragmentOfEveryUrlArgumentAreOverwritten) {
  const std::vector<std::string> arguments = {"jotspark://program#path", "jotspark://notion.login-callback#access_token=a",
                                              "two words?", "https://example.test/?q=1", "/a/path?#"};
  const std::string nul(1, '\0');
  // Each argument keeps its place; what was overwritten reads as NUL bytes.
  EXPECT_EQ(argument_memory(arguments, true),
            "jotspark://program#path" + nul + "jotspark://notion.login-callback" + std::string(15, '\0') + nul +
                "two words?" + nul + "https://example.test/" + std::string(4, '\0') + nul + "/a/path?#" + nul);
}

}  // namespace
