// The reader on GTK's clipboard of a private X server, with xclip as the program that copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clipboard.hpp"
#include "clipboard_content.hpp"
#include "webshell_testing/main_loop.hpp"

// Passed to posix_spawnp so xclip runs with this test's environment and reaches the same X server.
extern char** environ;

namespace clipboard {
namespace {

// xclip owning the clipboard with `bytes` as `type`, until it is stopped.
class Xclip {
 public:
  // The bytes go through a temporary file because xclip reads its content from standard input.
  Xclip(const std::string& type, const std::string& bytes) {
    // mkstemp replaces the XXXXXX in place, so path then names the created file.
    char path[] = "/tmp/clipboard-test-XXXXXX";
    const int fd = mkstemp(path);
    // A short write would give xclip less than the case expects, so the full size is checked.
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is opened from the file for -i; output and errors go to /dev/null so they do
    // not mix with the test's own.
    posix_spawn_file_actions_addopen(&actions, 0, path, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -quiet keeps it in the foreground, so that it can be stopped.
    std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-t", type, "-i", "-quiet"};
    std::vector<char*> args;
    // The pointers reach into argv's strings, which must outlive the spawn call.
    for (auto& arg : argv) args.push_back(arg.data());
    // exec-style argument lists must end with a null pointer.
    args.push_back(nullptr);
    EXPECT_EQ(posix_spawnp(&pid_, "xclip", &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The file stays until the destructor, after xclip is stopped.
    unlink_after_ = path;
  }
  // SIGTERM ends xclip's ownership of the clipboard; waitpid reaps it, so the next case starts
  // only after the old owner is gone.
  ~Xclip() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unlink(unlink_after_.c_str());
  }

 private:
  pid_t pid_ = -1;
  std::string unlink_after_;
};

// source is declared before reader, so it is built first and destroyed after the reader that
// refers to it.
struct Reader {
  std::unique_ptr<ClipboardSource> source = make_gtk_clipboard_source();
  ClipboardReader reader{*source};

  // Calls the has_ member given by pointer and spins the main loop until the callback fires; false
  // when it never does, with the expectation failed.
  bool ask(void (ClipboardReader::*question)(ClipboardReader::HasDone)) {
    std::optional<bool> answer;
    (reader.*question)([&](bool offered) { answer = offered; });
    EXPECT_TRUE(webshell::testing::run_main_loop_until([&] { return answer.has_value(); }));
    return answer.value_or(false);
  }
  // Same as ask for the read_ members; a missing answer becomes the error "no answer".
  webshell::Result<std::string> read(void (ClipboardReader::*read_op)(ClipboardReader::ReadDone)) {
    std::optional<webshell::Result<std::string>> answer;
    (reader.*read_op)([&](webshell::Result<std::string> content) { answer.emplace(std::move(content)); });
    EXPECT_TRUE(webshell::testing::run_main_loop_until([&] { return answer.has_value(); }));
    return answer.value_or(webshell::make_error("no answer"));
  }
  // Until the copying program has taken the clipboard.
  void wait_until_offered(const std::string& type) {
    // Polls until the type appears: each round asks the source for its targets afresh and spins
    // the loop until they arrive.
    ASSERT_TRUE(webshell::testing::run_main_loop_until([&] {
      std::optional<std::vector<std::string>> targets;
      source->request_targets([&](std::vector<std::string> offered) { targets = std::move(offered); });
      webshell::testing::run_main_loop_until([&] { return targets.has_value(); });
      return std::find(targets->begin(), targets->end(), type) != targets->end();
    })) << type;
  }
};

TEST(GtkClipboard, ReadsWhatAnotherProgramCopied) {
  struct Case {
    std::string type;
    std::string bytes;
    void (ClipboardReader::*read)(ClipboardReader::ReadDone);
    std::string content;
  };
  // Every case reads through the real GTK source what xclip offers under the given type, and
  // expects the reader's UTF-8 result.
  for (const auto& c : std::vector<Case>{
           {"text/html", "<h1>Title</h1><p>gr\xC3\xBC\xC3\x9F <a href=\"https://x.test\">link</a></p>",
            &ClipboardReader::read_html, "<h1>Title</h1><p>gr\xC3\xBC\xC3\x9F <a href=\"https://x.test\">link</a></p>"},
           {"text/html", std::string("\xFF\xFE<\0p\0>\0\xE9\0<\0/\0p\0>\0", 18), &ClipboardReader::read_html, "<p>\xC3\xA9</p>"},
           {"text/html", "<p>a\xC3(b\xFF</p>", &ClipboardReader::read_html, "<p>a\xEF\xBF\xBD(b\xEF\xBF\xBD</p>"},
           {"text/rtf", "{\\rtf1\\ansi Hello \\b bold\\b0}", &ClipboardReader::read_rtf, "{\\rtf1\\ansi Hello \\b bold\\b0}"},
           {"application/rtf", "{\\rtf1 app}", &ClipboardReader::read_rtf, "{\\rtf1 app}"},
           {"text/richtext", "{\\rtf1 rich}", &ClipboardReader::read_rtf, "{\\rtf1 rich}"},
           {"UTF8_STRING", "line one\n<b & three", &ClipboardReader::read_text, "line one\n<b & three"},
           // Bytes that are not UTF-8 are still the clipboard's text, with what is broken replaced.
           {"UTF8_STRING", "a\xC3(b\xFF", &ClipboardReader::read_text, "a\xEF\xBF\xBD(b\xEF\xBF\xBD"},
           {"text/plain;charset=utf-8", "c\xED\xA0\x80" "d", &ClipboardReader::read_text, "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "d"},
           {"text/plain;charset=utf-8", "gr\xC3\xBC\xC3\x9F", &ClipboardReader::read_text, "gr\xC3\xBC\xC3\x9F"},
           {"text/plain", "plain", &ClipboardReader::read_text, "plain"},
           {"STRING", "caf\xE9", &ClipboardReader::read_text, "caf\xC3\xA9"},
       }) {
    // A fresh reader and copier per case; Xclip is declared after the reader, so it stops first
    // when the case ends.
    Reader reader;
    Xclip copied(c.type, c.bytes);
    // xclip takes the clipboard some time after it is spawned, so reading before this could find
    // nothing.
    reader.wait_until_offered(c.type);
    auto content = reader.read(c.read);
    // ASSERT stops at the first case that fails, with its type and the reader's error.
    ASSERT_TRUE(content.ok()) << c.type << ": " << content.error();
    EXPECT_EQ(content.value(), c.content) << c.type;
  }
}

TEST(GtkClipboard, AnswersWhichKindsAreThereAndNoStringFoundForTheOthers) {
  // One reader lasts through both blocks; each block's Xclip ends its ownership at the closing
  // brace before the next one copies.
  Reader reader;
  {
    Xclip copied("text/html", "<p>only html</p>");
    reader.wait_until_offered("text/html");
    EXPECT_TRUE(reader.ask(&ClipboardReader::has_html));
    EXPECT_FALSE(reader.ask(&ClipboardReader::has_rtf));
    EXPECT_FALSE(reader.ask(&ClipboardReader::has_text));
    // Neither RTF nor text is offered, so both reads fail with the same message.
    for (auto read : {&ClipboardReader::read_rtf, &ClipboardReader::read_text}) {
      auto content = reader.read(read);
      ASSERT_FALSE(content.ok());
      EXPECT_EQ(content.error(), "No string found");
    }
  }
  {
    // application/rtf counts as RTF for has_rtf but does not count as HTML.
    Xclip copied("application/rtf", "{\\rtf1 x}");
    reader.wait_until_offered("application/rtf");
    EXPECT_FALSE(reader.ask(&ClipboardReader::has_html));
    EXPECT_TRUE(reader.ask(&ClipboardReader::has_rtf));
    auto html = reader.read(&ClipboardReader::read_html);
    ASSERT_FALSE(html.ok());
    EXPECT_EQ(html.error(), "No string found");
  }
}

TEST(GtkClipboard, AnEmptyClipboardOffersNothing) {
  // No copier runs, so no program owns the clipboard of the private server.
  Reader reader;
  EXPECT_FALSE(reader.ask(&ClipboardReader::has_html));
  EXPECT_FALSE(reader.ask(&ClipboardReader::has_rtf));
  EXPECT_FALSE(reader.ask(&ClipboardReader::has_text));
  auto text = reader.read(&ClipboardReader::read_text);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "No string found");
}

TEST(GtkClipboard, HtmlOverTheLimitIsRefused) {
  Reader reader;
  // The tags add 7 bytes to kMaxContentBytes, which is where the 4194311 in the message comes
  // from.
  const std::string large = "<p>" + std::string(kMaxContentBytes, 'x') + "</p>";
  Xclip copied("text/html", large);
  reader.wait_until_offered("text/html");
  auto content = reader.read(&ClipboardReader::read_html);
  ASSERT_FALSE(content.ok());
  EXPECT_EQ(content.error(), "The clipboard's HTML is too large (4194311 bytes; the limit is 4 MiB)");
}

}  // namespace
}  // namespace clipboard
