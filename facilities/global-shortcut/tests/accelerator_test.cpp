/*
 * Checks the accelerator parser against the spellings it accepts and refuses, including the exact
 * error texts. Also checks the main-key table: which codes sit by XKB place and which by key
 * symbol, and that the letters' places are all distinct.
 */
#include "accelerator.hpp"

#include <set>

#include <gtest/gtest.h>

#include "main_keys.hpp"

namespace global_shortcut {
namespace {

TEST(Accelerator, ReadsModifiersAndTheMainKey) {
  struct Case {
    std::string text;
    unsigned modifiers;
    std::string key;
  };
  // Each case gives the text, the modifier bits it must yield and the canonical code of its main
  // key. Modifier and key names are read without case, and several names map to one bit: Cmd and
  // Command give Super, while CommandOrControl and its short forms give Control.
  for (const auto& c : std::vector<Case>{
           {"CommandOrControl+Shift+K", kControl | kShift, "KeyK"},
           {"K", 0, "KeyK"},
           {"keyk", 0, "KeyK"},
           {"Super+K", kSuper, "KeyK"},
           {"cmd+k", kSuper, "KeyK"},
           {"Command+K", kSuper, "KeyK"},
           {"ctrl+k", kControl, "KeyK"},
           {"Control+K", kControl, "KeyK"},
           {"CmdOrCtrl+K", kControl, "KeyK"},
           {"COMMANDORCTRL+K", kControl, "KeyK"},
           {"CmdOrControl+K", kControl, "KeyK"},
           {"Option+Space", kAlt, "Space"},
           {"alt+shift+ctrl+super+F5", kAlt | kShift | kControl | kSuper, "F5"},
           {"Shift+Shift+K", kShift, "KeyK"},                       // a repeated modifier counts once
           {"Control+CommandOrControl+K", kControl, "KeyK"},        // two names of one modifier
           {" Shift + K ", kShift, "KeyK"},                          // pieces are trimmed
           {"Alt+1", kAlt, "Digit1"},
           {"Alt+Digit0", kAlt, "Digit0"},
           {"Ctrl+`", kControl, "Backquote"},
           {"Ctrl+\\", kControl, "Backslash"},
           {"Ctrl+[", kControl, "BracketLeft"},
           {"Ctrl+]", kControl, "BracketRight"},
           {"Ctrl+,", kControl, "Comma"},
           {"Ctrl+=", kControl, "Equal"},
           {"Ctrl+-", kControl, "Minus"},
           {"Ctrl+.", kControl, "Period"},
           {"Ctrl+'", kControl, "Quote"},
           {"Ctrl+;", kControl, "Semicolon"},
           {"Ctrl+/", kControl, "Slash"},
           {"Ctrl+up", kControl, "ArrowUp"},
           {"Ctrl+ArrowLeft", kControl, "ArrowLeft"},
           {"Shift+NUM7", kShift, "Numpad7"},
           {"Shift+numpadplus", kShift, "NumpadAdd"},
           {"Shift+NUMPLUS", kShift, "NumpadAdd"},
           {"Shift+NumpadSubtract", kShift, "NumpadSubtract"},
           {"Esc", 0, "Escape"},
           {"F24", 0, "F24"},
           {"VolumeUp", 0, "AudioVolumeUp"},
           {"MediaTrackPrev", 0, "MediaTrackPrevious"},
           {"PauseBreak", 0, "Pause"},
           {"Ctrl+PrintScreen", kControl, "PrintScreen"},
       }) {
    auto parsed = parse_accelerator(c.text);
    // ASSERT stops the test at the first text that fails to parse, and prints the parser's
    // message.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
  }
}

TEST(Accelerator, RefusesInvalidStringsAndUnknownNamesNamingThem) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Each error names the offending piece and quotes the whole shortcut. A text with no "+" is not
  // trimmed, so " K" keeps its space and fails as an unknown key.
  for (const auto& c : std::vector<Case>{
           {"Ctrl+IntlBackslash", "Unknown key \"IntlBackslash\" in shortcut \"Ctrl+IntlBackslash\""},
           {"IntlBackslash", "Unknown key \"IntlBackslash\" in shortcut \"IntlBackslash\""},
           {"Hyper+K", "Unknown key \"Hyper\" in shortcut \"Hyper+K\""},
           {"F25", "Unknown key \"F25\" in shortcut \"F25\""},
           {" K", "Unknown key \" K\" in shortcut \" K\""},  // one piece is not trimmed
           {"Ctrl+Shift", "Invalid shortcut \"Ctrl+Shift\": no main key"},
           {"Shift", "Invalid shortcut \"Shift\": no main key"},
           {"K+Shift", "Invalid shortcut \"K+Shift\": \"Shift\" comes after the main key \"KeyK\""},
           {"Ctrl+K+L", "Invalid shortcut \"Ctrl+K+L\": \"L\" comes after the main key \"KeyK\""},
           {"Ctrl++K", "Invalid shortcut \"Ctrl++K\": a key name is empty"},
           {"Ctrl+", "Invalid shortcut \"Ctrl+\": a key name is empty"},
           {"Ctrl+ +K", "Invalid shortcut \"Ctrl+ +K\": a key name is empty"},
           {"", "Invalid shortcut \"\": a key name is empty"},
       }) {
    auto parsed = parse_accelerator(c.text);
    // A modifier after the main key, a second main key, or a piece that is empty or blank after
    // trimming ("Ctrl+ +K") each fail; a text made only of modifiers fails for lack of a main key.
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(Accelerator, SpellingsOfOneCombinationAreEqual) {
  // Neither the order nor the spelling of the modifiers matters: both texts parse to Control|Shift
  // with KeyK.
  EXPECT_EQ(parse_accelerator("CommandOrControl+Shift+K").value(), parse_accelerator("shift+ctrl+keyk").value());
  // Super and Control are separate bits, so these two accelerators differ.
  EXPECT_NE(parse_accelerator("Super+K").value(), parse_accelerator("Control+K").value());
}

TEST(MainKeys, LettersDigitsAndPunctuationSitByPlaceTheOthersByKeySymbol) {
  struct Case {
    std::string code;
    std::string position;
    std::string keysym;
  };
  // Letters, digits and punctuation carry only a place; every other key carries only its X key
  // symbol, which may differ from its code (PageDown is "Next").
  for (const auto& c : std::vector<Case>{
           {"KeyA", "AC01", ""},     {"KeyK", "AC08", ""},      {"KeyQ", "AD01", ""},     {"KeyZ", "AB01", ""},
           {"KeyM", "AB07", ""},     {"KeyP", "AD10", ""},      {"Digit1", "AE01", ""},   {"Digit0", "AE10", ""},
           {"Backquote", "TLDE", ""}, {"Minus", "AE11", ""},    {"Equal", "AE12", ""},    {"BracketLeft", "AD11", ""},
           {"BracketRight", "AD12", ""}, {"Semicolon", "AC10", ""}, {"Quote", "AC11", ""}, {"Backslash", "BKSL", ""},
           {"Comma", "AB08", ""},    {"Period", "AB09", ""},    {"Slash", "AB10", ""},
           {"Space", "", "space"},   {"Enter", "", "Return"},   {"PageDown", "", "Next"}, {"PageUp", "", "Prior"},
           {"ArrowUp", "", "Up"},    {"Numpad5", "", "KP_5"},   {"NumpadEnter", "", "KP_Enter"},
           {"F13", "", "F13"},       {"PrintScreen", "", "Print"}, {"MediaPlayPause", "", "XF86AudioPlay"},
           {"AudioVolumeMute", "", "XF86AudioMute"}, {"MediaTrackPrevious", "", "XF86AudioPrev"},
       }) {
    // Looks keys up by exact code, so these cases test the canonical names and not the aliases.
    const MainKey* key = main_key_by_code(c.code);
    ASSERT_NE(key, nullptr) << c.code;
    EXPECT_EQ(key->position, c.position) << c.code;
    EXPECT_EQ(key->keysym, c.keysym) << c.code;
  }
}

// Each single letter is found through its one-character alias; 26 distinct places means that no
// two letters share a position in the table.
TEST(MainKeys, EveryLetterHasItsOwnPlace) {
  std::set<std::string_view> places;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const MainKey* key = find_main_key(std::string(1, letter));
    ASSERT_NE(key, nullptr) << letter;
    places.insert(key->position);
  }
  EXPECT_EQ(places.size(), 26u);
}

}  // namespace
}  // namespace global_shortcut
