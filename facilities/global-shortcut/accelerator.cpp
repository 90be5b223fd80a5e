/*
 * Parses accelerator strings into modifier bits and the code of one main key. The text is split at
 * each "+", and when there are several pieces each is trimmed and matched against the modifier
 * names, compared in upper case, until the main key is found in the main-key table. An empty
 * piece, any piece after the main key, or no main key at all fails with a message that quotes the
 * text. A single piece is only ever a main key, so "Shift" alone fails with "no main key".
 */
#include "accelerator.hpp"

#include <string>
#include <vector>

#include "main_keys.hpp"

namespace global_shortcut {
namespace {

// Only ASCII letters change; other bytes are kept as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The modifier bit a name stands for; 0 when the name is no modifier.
unsigned modifier_named(std::string_view name) {
  const std::string key = upper(name);
  if (key == "ALT" || key == "OPTION") return kAlt;
  if (key == "CONTROL" || key == "CTRL") return kControl;
  if (key == "COMMAND" || key == "CMD" || key == "SUPER") return kSuper;
  if (key == "SHIFT") return kShift;
  // Every CommandOrControl spelling gives Control, the same bit as "Ctrl".
  if (key == "COMMANDORCONTROL" || key == "COMMANDORCTRL" || key == "CMDORCTRL" || key == "CMDORCONTROL") {
    return kControl;
  }
  return 0;
}

// Empty pieces are kept: "Ctrl++K" gives "Ctrl", "" and "K", and a trailing "+" gives a final
// empty piece.
std::vector<std::string_view> split_on_plus(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = text.find('+'); at != std::string_view::npos; at = text.find('+', start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

webshell::Error invalid(std::string_view text, const std::string& why) {
  return webshell::make_error("Invalid shortcut \"" + std::string(text) + "\": " + why);
}

}  // namespace

webshell::Result<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> pieces = split_on_plus(text);
  // One piece is a main key as it stands; several are trimmed first.
  if (pieces.size() > 1) {
    for (auto& piece : pieces) piece = trim(piece);
  }
  Accelerator accelerator;
  const MainKey* main_key = nullptr;
  for (const auto piece : pieces) {
    // "Ctrl+" and "Ctrl++K" fail here, because of their empty pieces.
    if (piece.empty()) return invalid(text, "a key name is empty");
    // Anything after the main key fails, modifiers included: "K+Shift" names Shift as coming after
    // "KeyK".
    if (main_key) {
      return invalid(text, "\"" + std::string(piece) + "\" comes after the main key \"" + std::string(main_key->code) + "\"");
    }
    // Modifier names are looked up only when there are several pieces, which keeps a lone piece as
    // a main key.
    if (const unsigned modifier = pieces.size() > 1 ? modifier_named(piece) : 0) {
      accelerator.modifiers |= modifier;  // a repeated modifier counts once
      continue;
    }
    main_key = find_main_key(piece);
    if (!main_key) {
      // Reached with a modifier name only in the single-piece case, such as "Alt", which is told
      // apart from an unknown key.
      if (modifier_named(piece)) return invalid(text, "no main key");
      return webshell::make_error("Unknown key \"" + std::string(piece) + "\" in shortcut \"" + std::string(text) + "\"");
    }
  }
  // Several pieces that are all modifiers, such as "Ctrl+Shift", end the loop without a main key.
  if (!main_key) return invalid(text, "no main key");
  // The table's code is stored, not the text as typed.
  accelerator.key = std::string(main_key->code);
  return accelerator;
}

}  // namespace global_shortcut
