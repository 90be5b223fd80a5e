#pragma once
// The files that make the program start at log-in: the launch-agent property list of macOS and the
// XDG autostart desktop entry that takes effect here.

#include <string>
#include <string_view>
#include <vector>

#include <webshell/result.hpp>

namespace autostart {

// The launch agent "<label>.plist": Label, ProgramArguments and RunAtLoad, in Apple's property-list
// 1.0 form, with no line feed after the last line. Texts are XML-escaped; one that XML cannot
// carry (a control character, text that is not UTF-8) is an error.
webshell::Result<std::string> launch_agent_plist(std::string_view label, const std::vector<std::string>& arguments);

// An Exec value that runs `arguments`: each as it is when it holds none of the characters the
// desktop-entry format reserves, else in double quotes with '"', '`', '$' and '\' escaped inside
// them; "%" written "%%"; then the string-value escape applied (every '\' doubled). An argument
// that a desktop entry cannot carry (control characters, text that is not UTF-8) is an error.
webshell::Result<std::string> desktop_exec(const std::vector<std::string>& arguments);

// The autostart entry "<name>.desktop" that starts `arguments` at log-in.
webshell::Result<std::string> autostart_desktop_entry(std::string_view name, const std::vector<std::string>& arguments);

}  // namespace autostart
