// The window-state file: its exact text, its strict reading and its atomic replacement.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "window_state_file.hpp"

namespace window_state {
namespace {

namespace fs = std::filesystem;

const WindowGeometry kMain{800, 600, 120, -40, 100, 20, false, true, true, false};

constexpr const char* kMainText = R"({
  "main": {
    "width": 800,
    "height": 600,
    "x": 120,
    "y": -40,
    "prev_x": 100,
    "prev_y": 20,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})";

// kMainText with `from` replaced by `to` (once).
std::string main_text_with(const std::string& from, const std::string& to) {
  std::string text = kMainText;
  // Only the first occurrence is replaced, so each caller passes text that occurs once in
  // kMainText.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(WindowStateFile, IsPrettyPrintedWithTheFieldsInTheirOrderAndNoFinalNewline) {
  // An empty map formats as the bare braces, with no newline inside.
  EXPECT_EQ(format_records({{"main", kMain}}), kMainText);
  EXPECT_EQ(format_records({}), "{}");
}

TEST(WindowStateFile, ARoundTripIsByteIdentical) {
  // The other two records reach the ends of the 32-bit ranges: x at INT32_MIN, written as
  // -2147483647 - 1 because 2147483648 does not fit an int, y at INT32_MAX, width at UINT32_MAX,
  // and negative previous positions.
  const Records records{{"main", kMain},
                        {"quick-capture", {1, 2, -2147483647 - 1, 2147483647, 0, 0, true, false, false, true}},
                        {"pinned-note-7", {4294967295u, 0, 0, 0, -5, -6, false, true, true, false}}};
  const std::string text = format_records(records);
  EXPECT_EQ(parse_records(text), records);
  // Reformatting must give back the same bytes, so the text depends on the records alone.
  EXPECT_EQ(format_records(parse_records(text)), text);
}

TEST(WindowStateFile, ReadsMembersThatAreNotFieldsAsNothingAndAcceptsAnyLayout) {
  // An unknown member holding an array and a nested object is skipped without spoiling the record.
  EXPECT_EQ(parse_records(main_text_with("\"width\": 800,", "\"width\": 800, \"colour\": [1, {\"a\": 2}],")),
            (Records{{"main", kMain}}));
  // Members in reverse order on one line still read as kMain, so reading goes by name, not by
  // position or spacing.
  EXPECT_EQ(parse_records(R"({"main":{"fullscreen":false,"decorated":true,"visible":true,"maximized":false,)"
                          R"("prev_y":20,"prev_x":100,"y":-40,"x":120,"height":600,"width":800}})"),
            (Records{{"main", kMain}}));
  EXPECT_EQ(parse_records("{}"), Records{});
}

TEST(WindowStateFile, AnyMalformedRecordLosesEveryRecord) {
  // Starts with the comma after main's record and ends with the outer brace, so it takes the place
  // of exactly the two-character tail of kMainText.
  const std::string second_record = R"(,
  "quick-capture": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
                    "maximized": false, "visible": true, "decorated": true, "fullscreen": false}
})";
  // Each case spoils one thing of an otherwise valid file that also holds a good second record.
  const struct {
    // Printed with the failing text so that a broken case can be told apart.
    const char* why;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"main\": "},
      {"trailing text", std::string(kMainText) + " {}"},
      {"not an object", "[]"},
      {"a record that is not an object", R"({"main": 5})"},
      {"a missing field", main_text_with("    \"prev_x\": 100,\n", "")},
      {"a repeated field", main_text_with("\"x\": 120,", "\"x\": 120, \"x\": 121,")},
      {"a repeated label", main_text_with("\n}", "," + std::string(kMainText).substr(1))},
      {"a negative size", main_text_with("\"width\": 800", "\"width\": -1")},
      {"a size above 32 bits", main_text_with("\"height\": 600", "\"height\": 4294967296")},
      {"a position above 32 bits", main_text_with("\"x\": 120", "\"x\": 2147483648")},
      {"a position below 32 bits", main_text_with("\"y\": -40", "\"y\": -2147483649")},
      {"a fraction", main_text_with("\"x\": 120", "\"x\": 120.5")},
      {"a whole number written as a float", main_text_with("\"width\": 800", "\"width\": 800.0")},
      {"a number as text", main_text_with("\"width\": 800", "\"width\": \"800\"")},
      {"a boolean as a number", main_text_with("\"visible\": true", "\"visible\": 1")},
      {"a null", main_text_with("\"fullscreen\": false", "\"fullscreen\": null")},
  };
  // The cases built from kMainText still end in a newline and brace and get the second record. The
  // short literal ones, and the trailing-text case that ends in {}, are checked alone.
  for (const auto& c : cases) {
    std::string text = c.text;
    // Where the spoilt file still ends in the first record's brace, add the good second record.
    if (text.size() > 2 && text.ends_with("\n}")) text = text.substr(0, text.size() - 2) + second_record;
    EXPECT_EQ(parse_records(text), Records{}) << c.why << ":\n" << text;
  }
}

class WindowStateFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/window-state-file-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern names the created folder after the call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // remove_all also removes the nested folders that write_records creates.
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode reads the bytes as stored, so comparisons against kMainText see the file exactly.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
};

TEST_F(WindowStateFileOnDisk, WritingCreatesTheFoldersAndReplacesTheFileWholeLeavingNothingBeside) {
  // Neither folder exists yet, so the first write must create both.
  const fs::path file = root_ / "config/com.jotspark/.window-state.json";
  ASSERT_TRUE(write_records(file, {{"main", kMain}}).ok());
  EXPECT_EQ(read(file), kMainText);
  ASSERT_TRUE(write_records(file, {}).ok());
  EXPECT_EQ(read(file), "{}");
  // Only the target remains in its folder after two replacements.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(read_records(file), Records{});

  // Under the mask 022 the rewritten file is expected to end up rw-r--r--. The old mask is put
  // back right after the write.
  const mode_t old_mask = umask(022);
  ASSERT_TRUE(write_records(file, {{"main", kMain}}).ok());
  umask(old_mask);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(read_records(file), (Records{{"main", kMain}}));
}

TEST_F(WindowStateFileOnDisk, AFailedWriteSaysWhyAndLeavesNothingBehind) {
  const fs::path file = root_ / ".window-state.json";
  ASSERT_TRUE(write_records(file, {{"main", kMain}}).ok());

  auto blocked = write_records(file / "inside.json", {});  // a folder in the way is a file
  ASSERT_FALSE(blocked.ok());
  // The folder step of write_records begins its message with this phrase.
  EXPECT_NE(blocked.error().find("cannot create the folder"), std::string::npos) << blocked.error();

  const fs::path occupied = root_ / "occupied";  // a folder that cannot be replaced by a file
  fs::create_directories(occupied / "content");
  auto replaced = write_records(occupied, {});
  ASSERT_FALSE(replaced.ok());
  // system_error puts durable_file's failed action first, and this case expects that action to
  // read as a replacement.
  EXPECT_NE(replaced.error().find("cannot replace"), std::string::npos) << replaced.error();
  // The two entries are .window-state.json and the occupied folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2) << "no temporary file left";
  // The earlier good file is untouched by both failures.
  EXPECT_EQ(read(file), kMainText);

  if (geteuid() != 0) {  // root writes into read-only folders
    // Without write permission on root_, nothing new can be created beside the target, while the
    // target itself stays readable.
    fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
    auto written = write_records(file, {});
    // Restored before the assertions so that TearDown can still remove the folder if one of them
    // stops the test.
    fs::permissions(root_, fs::perms::owner_all);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("cannot create"), std::string::npos) << written.error();
    EXPECT_EQ(read(file), kMainText);
  }
}

TEST_F(WindowStateFileOnDisk, AMissingOrUnreadableFileHasNoRecords) {
  // A file that fails to open reads as an empty map rather than an error.
  EXPECT_EQ(read_records(root_ / "absent.json"), Records{});
  EXPECT_EQ(read_records(root_), Records{});  // a folder, not a file
}

TEST(WindowStateFolder, IsTheAppsFolderInTheUsersConfigurationFolder) {
  // Both variables are saved so that they can be put back at the end.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_config = config ? config : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
  // An absolute XDG_CONFIG_HOME wins over HOME.
  EXPECT_EQ(app_config_folder("com.jotspark"), fs::path("/elsewhere/config/com.jotspark"));
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  EXPECT_EQ(app_config_folder("com.jotspark"), fs::path("/home/someone/.config/com.jotspark"));
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(app_config_folder("com.jotspark"), fs::path("/home/someone/.config/com.jotspark"));
  unsetenv("HOME");
  // With neither variable usable there is no folder, and the facility's file() then gives no path.
  EXPECT_EQ(app_config_folder("com.jotspark"), std::nullopt);
  setenv("HOME", home.c_str(), 1);
  if (config) setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
}

}  // namespace
}  // namespace window_state
