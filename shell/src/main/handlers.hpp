#pragma once
// The shell's handlers of platform events, each a plain function named after its event.

#include <string>
#include <vector>

#include <webshell/app.hpp>

namespace app {

// The texts as a list: "[" + each in double quotes, separated by ", " + "]". Inside the quotes
// '"' and '\' get a backslash, tab, CR, LF and NUL are \t \r \n \0, and other characters that are
// not printable (controls, format characters, separators other than space, unassigned or private
// code points, and extending marks such as combining accents) are \u{hex} in lower case.
std::string list_notation(const std::vector<std::string>& texts);

// The one line a second launch writes, with its line feed. Links of `schemes` after the program
// path are cut before their query or fragment, which is replaced by "…", so that a sign-in
// link's tokens never reach standard output.
std::string second_launch_line(const std::vector<std::string>& arguments, const std::vector<std::string>& schemes);

// Runs on the second-launch listener's thread: writes the line to standard output, nothing else.
void on_second_launch(webshell::App& app, const std::vector<std::string>& arguments,
                      const std::string& working_directory);

}  // namespace app
