/*
 * Builds, once, a table of every main key an accelerator may name, and answers two lookups over
 * it: find_main_key matches a code or an alias in any ASCII case, and main_key_by_code matches a
 * canonical code exactly. Letters, digits and punctuation carry an XKB place and no key symbol;
 * every other key carries a key symbol and no place. Names built at run time are stored in the
 * table itself, so the string_views in each MainKey stay valid as long as the table does.
 */
#include "main_keys.hpp"

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace global_shortcut {
namespace {

// One key and the other names it answers to; for a letter or digit that is the single character,
// so "k" finds KeyK through the alias "K".
struct Entry {
  MainKey key;
  std::vector<std::string> aliases;  // besides the code itself
};

// Folds case for ASCII letters only, and unequal lengths return false at once, so "Esc" never
// matches "Escape".
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The generated names that entries point into live as long as the table.
struct Table {
  std::deque<std::string> codes;  // storage for generated names (a deque never moves its elements)
  std::vector<Entry> entries;

  // Moves the text into the deque and returns a view of the stored copy; the view stays valid
  // because growing a deque at its end leaves existing elements where they are.
  std::string_view keep(std::string text) {
    codes.push_back(std::move(text));
    return codes.back();
  }

  Table() {
    // Letters and digits by their place on the keyboard (XKB key names).
    constexpr std::array<std::string_view, 26> letter_places = {
        "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08", "AC07", "AC08", "AC09", "AB07",
        "AB06", "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01"};
    // Places are indexed by the letter's distance from 'A': 'K' is 10, whose entry is "AC08".
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      entries.push_back({{keep(std::string("Key") + letter), letter_places[letter - 'A'], {}}, {std::string(1, letter)}});
    }
    constexpr std::array<std::string_view, 10> digit_places = {"AE10", "AE01", "AE02", "AE03", "AE04",
                                                               "AE05", "AE06", "AE07", "AE08", "AE09"};
    // '0' takes index 0, which is "AE10", and '1' takes "AE01".
    for (char digit = '0'; digit <= '9'; ++digit) {
      entries.push_back({{keep(std::string("Digit") + digit), digit_places[digit - '0'], {}}, {std::string(1, digit)}});
    }
    // Punctuation, also by place.
    entries.push_back({{"Backquote", "TLDE", {}}, {"`"}});
    entries.push_back({{"Backslash", "BKSL", {}}, {"\\"}});
    entries.push_back({{"BracketLeft", "AD11", {}}, {"["}});
    entries.push_back({{"BracketRight", "AD12", {}}, {"]"}});
    entries.push_back({{"Comma", "AB08", {}}, {","}});
    entries.push_back({{"Equal", "AE12", {}}, {"="}});
    entries.push_back({{"Minus", "AE11", {}}, {"-"}});
    entries.push_back({{"Period", "AB09", {}}, {"."}});
    entries.push_back({{"Quote", "AC11", {}}, {"'"}});
    entries.push_back({{"Semicolon", "AC10", {}}, {";"}});
    entries.push_back({{"Slash", "AB10", {}}, {"/"}});
    // Named keys, by their key symbol.
    auto named = [this](std::string_view code, std::string_view keysym, std::vector<std::string> aliases = {}) {
      entries.push_back({{code, {}, keysym}, std::move(aliases)});
    };
    named("Backspace", "BackSpace");
    named("CapsLock", "Caps_Lock");
    named("Enter", "Return");
    named("Space", "space");
    named("Tab", "Tab");
    named("Delete", "Delete");
    named("End", "End");
    named("Home", "Home");
    named("Insert", "Insert");
    named("PageDown", "Next");
    named("PageUp", "Prior");
    named("PrintScreen", "Print");
    named("ScrollLock", "Scroll_Lock");
    named("NumLock", "Num_Lock");
    named("ArrowDown", "Down", {"DOWN"});
    named("ArrowLeft", "Left", {"LEFT"});
    named("ArrowRight", "Right", {"RIGHT"});
    named("ArrowUp", "Up", {"UP"});
    // Both names are kept, because the strings built here are temporaries and MainKey holds only
    // views.
    for (char digit = '0'; digit <= '9'; ++digit) {
      named(keep(std::string("Numpad") + digit), keep(std::string("KP_") + digit), {std::string("NUM") + digit});
    }
    named("NumpadAdd", "KP_Add", {"NUMADD", "NUMPADPLUS", "NUMPLUS"});
    named("NumpadDecimal", "KP_Decimal", {"NUMDECIMAL"});
    named("NumpadDivide", "KP_Divide", {"NUMDIVIDE"});
    named("NumpadEnter", "KP_Enter", {"NUMENTER"});
    named("NumpadEqual", "KP_Equal", {"NUMEQUAL"});
    named("NumpadMultiply", "KP_Multiply", {"NUMMULTIPLY"});
    named("NumpadSubtract", "KP_Subtract", {"NUMSUBTRACT"});
    named("Escape", "Escape", {"ESC"});
    // For F1 to F24 the key symbol is spelled the same as the code, so one kept string serves both
    // fields.
    for (int n = 1; n <= 24; ++n) {
      const std::string_view name = keep("F" + std::to_string(n));
      named(name, name);
    }
    named("AudioVolumeDown", "XF86AudioLowerVolume", {"VOLUMEDOWN"});
    named("AudioVolumeUp", "XF86AudioRaiseVolume", {"VOLUMEUP"});
    named("AudioVolumeMute", "XF86AudioMute", {"VOLUMEMUTE"});
    // X has one play key: it is the play/pause key.
    named("MediaPlay", "XF86AudioPlay");
    named("MediaPause", "XF86AudioPause");
    named("MediaPlayPause", "XF86AudioPlay");
    named("MediaStop", "XF86AudioStop");
    named("MediaTrackNext", "XF86AudioNext");
    named("MediaTrackPrevious", "XF86AudioPrev", {"MEDIATRACKPREV"});
    named("Pause", "Pause", {"PAUSEBREAK"});
  }
};

// A function-local static, built on the first call; the language runs its initialisation once even
// if lookups begin on several threads.
const Table& table() {
  static const Table instance;
  return instance;
}

}  // namespace

// Linear scan in table order; the first entry whose code or any alias matches wins. An unknown
// name, the empty string included, gives null.
const MainKey* find_main_key(std::string_view name) {
  for (const auto& entry : table().entries) {
    if (same_name(entry.key.code, name)) return &entry.key;
    for (const auto& alias : entry.aliases) {
      if (same_name(alias, name)) return &entry.key;
    }
  }
  return nullptr;
}

// Exact, case-sensitive match on the canonical code only; aliases are not consulted, so "K" or
// "keyk" give null.
const MainKey* main_key_by_code(std::string_view code) {
  for (const auto& entry : table().entries) {
    if (entry.key.code == code) return &entry.key;
  }
  return nullptr;
}

}  // namespace global_shortcut
