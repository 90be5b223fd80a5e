/*
 * Tests the entry builders on their exact text and then through outside tools: plistutil converts
 * each property list to its binary form and back, desktop-file-validate checks each desktop entry,
 * and gio launch starts it. run collects a tool's exit status and output, and quoted builds the
 * shell words for the paths.
 */
#include "autostart_entry.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace autostart {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// status stays -1 when the pipe cannot be opened; otherwise it holds what pclose returns, 0 for a
// clean exit.
struct Outcome {
  int status;
  std::string output;
};

// Runs a shell command line and collects what it prints (standard error included).
Outcome run(const std::string& command) {
  Outcome outcome{-1, ""};
  // pclose is the deleter so the early return still closes the pipe; release() hands it over
  // before the explicit pclose, so it is closed once.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
  if (!pipe) return outcome;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get())) outcome.output += buffer.data();
  outcome.status = ::pclose(pipe.release());
  return outcome;
}

// `path` as one word of a shell command line.
std::string quoted(const fs::path& path) {
  // Wraps the path in single quotes and turns each ' into '\'', e.g. it's gives 'it'\''s'.
  std::string word = "'";
  for (char c : path.string()) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Reads the whole file as bytes; a file that does not exist yet gives "", which the wait for the
// launched program's record relies on.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LaunchAgentPlist, IsTheFixedPropertyListWithNoLineFeedAtTheEnd) {
  EXPECT_EQ(launch_agent_plist("Jotspark", {"/Applications/Jotspark.app/Contents/MacOS/jotspark"}).value(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "  <dict>\n"
            "  <key>Label</key>\n"
            "  <string>Jotspark</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array><string>/Applications/Jotspark.app/Contents/MacOS/jotspark</string></array>\n"
            "  <key>RunAtLoad</key>\n"
            "  <true/>\n"
            "  </dict>\n"
            "</plist>");
  // Checks that both arguments' strings come one after the other, right at the first "<array>".
  EXPECT_EQ(launch_agent_plist("J", {"/a", "b"}).value().find("<array><string>/a</string><string>b</string></array>\n"),
            launch_agent_plist("J", {"/a", "b"}).value().find("<array>"));
}

TEST(LaunchAgentPlist, ParsesAsAPropertyListWhateverThePathHolds) {
  TempDir dir;
  struct Case {
    std::string path, as_xml_text;
  };
  // Covers a plain path, XML-special characters including "]]>", and non-ASCII text with quotes,
  // which stay unescaped.
  for (const auto& c : std::vector<Case>{
           {"/Applications/Jotspark.app/Contents/MacOS/jotspark", "/Applications/Jotspark.app/Contents/MacOS/jotspark"},
           {"/Users/a&b/<Apps>/Jot ]]> spark/jotspark", "/Users/a&amp;b/&lt;Apps&gt;/Jot ]]&gt; spark/jotspark"},
           {"/Users/zoë/\"quoted\" 'single'/jotspark", "/Users/zoë/\"quoted\" 'single'/jotspark"},
       }) {
    auto plist = launch_agent_plist("Jotspark", {c.path});
    ASSERT_TRUE(plist.ok()) << plist.error();
    EXPECT_NE(plist.value().find("<array><string>" + c.as_xml_text + "</string></array>"), std::string::npos);
    // The same three files are overwritten for each case.
    const fs::path file = dir.path / "Jotspark.plist", binary = dir.path / "Jotspark.bin", back = dir.path / "back.plist";
    std::ofstream(file, std::ios::binary) << plist.value();
    // Through the binary form and back: the path survives as one string.
    const Outcome to_binary = run("plistutil -i " + quoted(file) + " -o " + quoted(binary) + " -f bin");
    ASSERT_EQ(to_binary.status, 0) << c.path << ": " << to_binary.output;
    const Outcome to_xml = run("plistutil -i " + quoted(binary) + " -o " + quoted(back) + " -f xml");
    ASSERT_EQ(to_xml.status, 0) << to_xml.output;
    EXPECT_NE(read_file(back).find("<string>" + c.as_xml_text + "</string>"), std::string::npos) << read_file(back);
  }

  // A 0x01 control byte and a lone 0xff byte, which is not UTF-8, must both be refused.
  for (const std::string& unfit : {std::string("/Users/a\x01/jotspark"), std::string("/Users/\xff/jotspark")}) {
    EXPECT_FALSE(launch_agent_plist("Jotspark", {unfit}).ok()) << unfit;
  }
}

TEST(DesktopExec, QuotesOnlyTheArgumentsThatNeedItAndEscapesThemTwice) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> exec;  // none: refused
  };
  // Expected values are written as they appear in the file, after both escapes.
  for (const auto& c : std::vector<Case>{
           {{"/usr/bin/jotspark"}, "/usr/bin/jotspark"},
           {{"/home/zoë/Jot-spark_1.2+x=y,z@w:v!/jotspark"}, "/home/zoë/Jot-spark_1.2+x=y,z@w:v!/jotspark"},
           {{"/home/100%/jotspark"}, "/home/100%%/jotspark"},
           {{"/home/a b/jotspark", "x"}, R"("/home/a b/jotspark" x)"},
           {{"/home/a b/100%/jotspark"}, R"("/home/a b/100%%/jotspark")"},
           {{R"(/home/"q"/jotspark)"}, R"("/home/\\"q\\"/jotspark")"},
           {{"/home/$HOME/`id`/jotspark"}, R"("/home/\\$HOME/\\`id\\`/jotspark")"},
           {{R"(/home/back\slash/jotspark)"}, R"("/home/back\\\\slash/jotspark")"},
           {{"/home/it's/jotspark"}, R"("/home/it's/jotspark")"},
           {{"/home/zoë/;&|<>*?#~()/jotspark"}, R"("/home/zoë/;&|<>*?#~()/jotspark")"},
           {{"/usr/bin/jotspark", ""}, R"(/usr/bin/jotspark "")"},
           {{"/home/line\nfeed/jotspark"}, std::nullopt},
           {{"/home/tab\tstop/jotspark"}, std::nullopt},
           {{"/home/\xff/jotspark"}, std::nullopt},
       }) {
    auto exec = desktop_exec(c.arguments);
    // A refusal must match a case without an expected value, and success a case with one.
    EXPECT_EQ(exec.ok(), c.exec.has_value()) << c.arguments[0];
    if (exec && c.exec) {
      EXPECT_EQ(exec.value(), *c.exec);
    }
  }
  // Each reserved character on its own makes the argument quoted.
  for (char reserved : std::string(R"( "'\><~|&;$*?#()`)")) {
    const std::string exec = desktop_exec({std::string("/a") + reserved + "b"}).value();
    EXPECT_EQ(exec.front(), '"') << reserved;
  }
}

// Each entry passes the validator, and GIO (which session starters built on GLib use) starts the
// program it names at its path.
TEST(AutostartDesktopEntry, IsValidAndStartsTheProgramItNames) {
  TempDir dir;
  // The folder names bring quotes, '$', '`', '\', parentheses, '#' and non-ASCII text into the
  // program's path.
  for (const std::string& folder : {std::string("bin"), std::string(R"(a "b" 'c' $d `e` \f (g) #h)"),
                                    std::string("zoë/Jotspark.app")}) {
    const fs::path program = dir.path / folder / "jotspark";
    const fs::path record = dir.path / "started";
    fs::create_directories(program.parent_path());
    // The script records $0 and each argument on its own line, so any extra argument would show in
    // the record.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " << quoted(record) << "\n";
    // owner_all makes the script executable.
    fs::permissions(program, fs::perms::owner_all);
    // The previous case's record is removed so that the wait below sees only this launch.
    fs::remove(record);
    auto entry = autostart_desktop_entry("Jotspark", {program.string()});
    ASSERT_TRUE(entry.ok()) << entry.error();
    const fs::path file = dir.path / "Jotspark.desktop";
    std::ofstream(file, std::ios::binary) << entry.value();
    const Outcome validated = run("desktop-file-validate " + quoted(file));
    EXPECT_EQ(validated.status, 0) << folder << "\n" << entry.value() << validated.output;
    EXPECT_EQ(validated.output, "") << folder << "\n" << entry.value();

    const Outcome launched = run("DBUS_SESSION_BUS_ADDRESS=disabled: gio launch " + quoted(file));
    EXPECT_EQ(launched.status, 0) << folder << "\n" << entry.value() << launched.output;
    // Started on its own: its record is whole once it ends in a line feed (30 s at most).
    for (int waited = 0; !read_file(record).ends_with('\n') && waited < 600; ++waited) ::usleep(50000);
    // Exactly the path and one line feed: started at that path and with no argument.
    EXPECT_EQ(read_file(record), program.string() + "\n") << folder << "\n" << entry.value();
  }
  // Also fixes the exact text, including the final line feed.
  EXPECT_EQ(autostart_desktop_entry("Jotspark", {"/usr/bin/jotspark"}).value(),
            "[Desktop Entry]\nType=Application\nName=Jotspark\nExec=/usr/bin/jotspark\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");

  // A "%" is escaped as the format asks and the validator takes it; GLib 2.74 looks for the
  // program before undoing the escape, so GIO does not start this one.
  auto percent = autostart_desktop_entry("Jotspark", {"/home/100%/jotspark"});
  // This entry is only validated, not launched.
  ASSERT_TRUE(percent.ok()) << percent.error();
  const fs::path file = dir.path / "Jotspark.desktop";
  std::ofstream(file, std::ios::binary) << percent.value();
  EXPECT_EQ(run("desktop-file-validate " + quoted(file)).output, "") << percent.value();
}

}  // namespace
}  // namespace autostart
