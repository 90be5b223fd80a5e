#pragma once
// The shell's handlers of platform events, each a plain function named after its event.

#include <functional>
#include <string>
#include <vector>

#include <webshell/app.hpp>
#include <webshell/result.hpp>
#include <webshell/run_event.hpp>
#include <webshell/tray.hpp>
#include <webshell/window.hpp>

namespace app {

// The texts as a list: "[" + each in double quotes, separated by ", " + "]". Inside the quotes
// '"' and '\' get a backslash, tab, CR, LF and NUL are \t \r \n \0, and other characters that are
// not printable (controls, format characters, separators other than space, unassigned or private
// code points, and extending marks such as combining accents) are \u{hex} in lower case.
std::string list_notation(const std::vector<std::string>& texts);

// The one line a second launch writes, with its line feed. URLs after the program path are cut
// before their query or fragment, which is replaced by "…", so that a sign-in link's tokens never
// reach standard output.
std::string second_launch_line(const std::vector<std::string>& arguments);

// Runs on the second-launch listener's thread: writes the line to standard output, nothing else.
// The line never holds the listener up: an output that cannot take it at once (a pipe nobody
// reads, or whose reader is gone) loses it.
void on_second_launch(webshell::App& app, const std::vector<std::string>& arguments,
                      const std::string& working_directory);

// The label of the declared settings window.
inline constexpr const char* kMainWindowLabel = "main";

// Attached to "main" only: a close request is refused and the window hidden; a resize that finds
// it minimised hides it.
void on_main_window_event(webshell::Window& main, webshell::WindowEvent& event);

// Refuses every exit request, whatever its code; the shell's exit event passes.
void on_run_event(webshell::App& app, webshell::RunEvent& event);

// The release of the left button over the tray icon shows, unminimises and focuses "main".
void on_tray_icon_click(webshell::TrayIcon& icon, const webshell::TrayIconEvent& event);

// Saves the geometry of every window.
using SaveAllWindows = std::function<webshell::Result<void>()>;

// "quit": saves every window's geometry, then ends the process with exit code 0. A failed save
// is written to standard error and the process still ends: the user must always be able to quit.
void on_tray_menu_item(webshell::App& app, const std::string& item_id, const SaveAllWindows& save);

// Without a tray host the icon is the user's only way back to "main": while no tray icon is
// embedded, a second launch that carries no link shows "main" again. Runs on the main thread.
void show_main_without_tray_host(webshell::App& app);

}  // namespace app
