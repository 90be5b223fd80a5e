/*
 * Builds the text of the two kinds of log-in entry. Each builder first refuses text that is not
 * UTF-8 or that holds control characters, then escapes the rest for its own format. The first
 * argument that fails stops the build and its error is returned.
 */
#include "autostart_entry.hpp"

#include <algorithm>
#include <string_view>

#include <app_context/utf8.hpp>

namespace autostart {
namespace {

// The printable characters that an Exec argument may hold only in quotes (tab and line feed, which
// are reserved too, are control characters and refused before).
constexpr std::string_view kReservedInExec = " \"'\\><~|&;$*?#()`";

// The cast keeps the bytes of multi-byte UTF-8 (0x80 and up) from reading as negative and counting
// as control characters.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Text is UTF-8 exactly when repairing it changes nothing.
bool is_utf8(std::string_view text) { return app_context::to_valid_utf8(text) == text; }

// Tab, line feed and carriage return are allowed; only '&', '<' and '>' are escaped, e.g. "a&b"
// gives "a&amp;b" and "]]>" gives "]]&gt;". Quotes need no escape in element text.
webshell::Result<std::string> xml_text(std::string_view text) {
  if (!is_utf8(text)) return webshell::make_error("is not UTF-8 text: " + std::string(text));
  std::string out;
  for (char c : text) {
    if (is_control(c) && c != '\t' && c != '\n' && c != '\r') {
      return webshell::make_error("cannot go into a property list (it holds a control character): " + std::string(text));
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// The label and then each argument go through xml_text, each argument as its own string element.
webshell::Result<std::string> launch_agent_plist(std::string_view label, const std::vector<std::string>& arguments) {
  auto escaped_label = xml_text(label);
  if (!escaped_label) return escaped_label;
  std::string array;
  for (const auto& argument : arguments) {
    auto escaped = xml_text(argument);
    if (!escaped) return escaped;
    array += "<string>" + escaped.value() + "</string>";
  }
  // The result ends at "</plist>" with no final line feed.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "  <dict>\n"
         "  <key>Label</key>\n"
         "  <string>" + escaped_label.value() + "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array>" + array + "</array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "  </dict>\n"
         "</plist>";
}

// Example "/home/$HOME": '$' is reserved, so the word is quoted and becomes "/home/\$HOME" in
// quotes; the second pass doubles the backslash, giving "/home/\\$HOME" in quotes.
webshell::Result<std::string> desktop_exec(const std::vector<std::string>& arguments) {
  std::string exec;
  for (const auto& argument : arguments) {
    if (!is_utf8(argument)) return webshell::make_error("is not UTF-8 text: " + argument);
    if (std::any_of(argument.begin(), argument.end(), is_control)) {
      return webshell::make_error("cannot go into a desktop entry (it holds a control character): " + argument);
    }
    // An empty argument is quoted as "" so that it still counts as an argument.
    const bool quoted = argument.empty() || argument.find_first_of(kReservedInExec) != std::string::npos;
    std::string word = quoted ? "\"" : "";
    for (char c : argument) {
      // '%' is doubled whether quoted or not, and gets no backslash.
      if (c == '%') {
        word += "%%";
        continue;
      }
      if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) word += '\\';
      word += c;
    }
    if (quoted) word += '"';
    if (!exec.empty()) exec += ' ';
    // The string-value escape runs on the finished word, so a backslash added for quoting is
    // doubled as well.
    for (char c : word) {
      if (c == '\\') exec += '\\';
      exec += c;
    }
  }
  return exec;
}

webshell::Result<std::string> autostart_desktop_entry(std::string_view name, const std::vector<std::string>& arguments) {
  // Only line breaks are refused in the name, because they would end the Name= line early.
  if (!is_utf8(name) || name.find_first_of("\n\r") != std::string_view::npos) {
    return webshell::make_error("not a name for a desktop entry: " + std::string(name));
  }
  auto exec = desktop_exec(arguments);
  if (!exec) return exec;
  // Unlike the property list, this text ends with a line feed.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + std::string(name) + "\n"
         "Exec=" + exec.value() + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace autostart
