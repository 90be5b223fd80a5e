/*
 * Holds the shell's event handlers and the quoted list notation of the second-launch line.
 * append_quoted decodes UTF-8 with ICU, copying each code point's own bytes or writing an escape,
 * and list_notation joins the results with brackets and commas. The window and tray handlers share
 * bring_back, which shows, unminimises and focuses the main window if it exists and ignores each
 * step's result.
 */
#include "handlers.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <unistd.h>

#include <cstdio>
#include <optional>

#include <app_context/url_secrets.hpp>
#include <webshell/app.hpp>

#include "output_without_blocking.hpp"

namespace app {
namespace {

// Space is the only separator kept; every category not listed counts as printable, so letters,
// digits, punctuation and symbols are copied as they are.
bool is_printable(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        // An extending mark would otherwise fuse with the quote or the character before it.
        if (c < 0 || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || !is_printable(c)) {
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c < 0 ? 0xFFFD : c));
          out += escape;
        } else {
          out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        }
    }
  }
  out += '"';
}

}  // namespace

std::string list_notation(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, texts[i]);
  }
  return out + "]";
}

std::string second_launch_line(const std::vector<std::string>& arguments) {
  std::vector<std::string> shown = arguments;
  // Starts at 1 so the program path is shown unchanged, even when it looks like a URL.
  for (std::size_t i = 1; i < shown.size(); ++i) shown[i] = app_context::without_url_secrets(shown[i]);
  return "a new app instance was opened with " + list_notation(shown) +
         " and the deep link event was already triggered\n";
}

void on_second_launch(webshell::App&, const std::vector<std::string>& arguments, const std::string&) {
  // The listener waits for this call: an output that cannot take the line at once loses it.
  (void)write_without_blocking(STDOUT_FILENO, second_launch_line(arguments));
}

namespace {

void bring_back(std::optional<webshell::Window> main) {
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

}  // namespace

void on_main_window_event(webshell::Window& main, webshell::WindowEvent& event) {
  switch (event.kind()) {
    case webshell::WindowEvent::Kind::CloseRequested:
      event.prevent_close();
      (void)main.hide();
      return;
    case webshell::WindowEvent::Kind::Resized:
      // Only a query that succeeds and reports minimised hides the window; a failed query leaves
      // it as it is.
      if (auto minimized = main.is_minimized(); minimized && minimized.value()) (void)main.hide();
      return;
    default:
      return;
  }
}

void on_run_event(webshell::App&, webshell::RunEvent& event) {
  if (event.kind() == webshell::RunEvent::Kind::ExitRequested) event.prevent_exit();
}

void on_tray_icon_click(webshell::TrayIcon& icon, const webshell::TrayIconEvent& event) {
  using E = webshell::TrayIconEvent;
  // Presses, other buttons and other event kinds are ignored, so one click acts once, on release.
  if (event.kind != E::Kind::Click || event.button != E::Button::Left || event.state != E::ButtonState::Up) return;
  bring_back(icon.app().get_window(kMainWindowLabel));
}

void on_tray_menu_item(webshell::App& app, const std::string& item_id, const SaveAllWindows& save) {
  // Ids other than quit are ignored.
  if (item_id != "quit") return;
  if (auto saved = save(); !saved) {
    std::fprintf(stderr, "the window state could not be saved: %s\n",
                 app_context::without_url_secrets(saved.error()).c_str());
  }
  app.exit(0);
}

void show_main_without_tray_host(webshell::App& app) {
  // One embedded icon is enough to leave the main window as it is.
  for (const auto& icon : app.tray_icons()) {
    if (icon.is_embedded()) return;
  }
  bring_back(app.get_window(kMainWindowLabel));
}

}  // namespace app
