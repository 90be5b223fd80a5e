/*
 * Implements the process facility. `process|exit` passes a checked 32-bit code to the
 * application's exit request. `process|restart` starts a new copy of the program and ends this
 * one. A restart first calls restart_program, which reads a bundle's Info.plist through
 * bundle_executable_name and xml_unescape, and then restart_arguments. It then closes the shared
 * second-launch channel before the injected spawner runs, and reopens the channel only when the
 * spawn fails.
 */
#include "process.hpp"

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include <webshell/app.hpp>
#include <webshell/command.hpp>
#include <webshell/run_event.hpp>

#include "url_scheme.hpp"

namespace process {
namespace {

namespace fs = std::filesystem;

// Prefix of the error text for each way a restart can fail, so the page sees the command before
// the reason.
constexpr std::string_view kRestartFailed = "failed to restart app: ";

// Replaces the five predefined entities and character references of XML text.
webshell::Result<std::string> xml_unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // An entity runs from '&' to the next ';'. For "&amp;x" the ';' is at index 4, so the name is
    // "amp", and the loop resumes past the ';' through i = end.
    const std::size_t end = text.find(';', i);
    if (end == std::string_view::npos) return webshell::make_error("an unterminated entity in Info.plist");
    const std::string_view entity = text.substr(i + 1, end - i - 1);
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      // Numeric references: "#33" is parsed in base 10 from index 1, and "#x21" in base 16 from
      // index 2. An empty or non-numeric body makes stoul throw, which becomes an error.
      const bool hex = entity[1] == 'x';
      unsigned long code = 0;
      try {
        code = std::stoul(std::string(entity.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10);
      } catch (const std::exception&) {
        return webshell::make_error("a bad character reference in Info.plist");
      }
      // Only codes 1 to 127 are taken, so each reference adds exactly one byte and a zero byte
      // never enters the name.
      if (code == 0 || code > 0x7f) return webshell::make_error("a character reference outside ASCII in Info.plist");
      out += static_cast<char>(code);
    } else {
      return webshell::make_error("an unknown entity in Info.plist");
    }
    i = end;
  }
  return out;
}

}  // namespace

webshell::Result<std::string> canonical_executable_path() {
  std::error_code error;
  const fs::path path = fs::canonical("/proc/self/exe", error);
  if (error) return webshell::make_error("the running executable cannot be found: " + error.message());
  return path.string();
}

webshell::Result<std::string> bundle_executable_name(std::string_view info_plist) {
  constexpr std::string_view key = "<key>CFBundleExecutable</key>";
  const std::size_t at = info_plist.find(key);
  if (at == std::string_view::npos) return webshell::make_error("Info.plist has no CFBundleExecutable");
  // Only whitespace may sit between the key and its value, so a value such as <true/> is rejected
  // as not a string.
  std::size_t value = info_plist.find_first_not_of(" \t\r\n", at + key.size());
  constexpr std::string_view open = "<string>", close = "</string>";
  if (value == std::string_view::npos || info_plist.substr(value, open.size()) != open) {
    return webshell::make_error("CFBundleExecutable in Info.plist is not a string");
  }
  value += open.size();
  const std::size_t end = info_plist.find(close, value);
  if (end == std::string_view::npos) return webshell::make_error("CFBundleExecutable in Info.plist is not a string");
  auto name = xml_unescape(info_plist.substr(value, end - value));
  if (!name) return name;
  // The name is joined to the MacOS folder, so an empty name, ".", "..", or anything with a slash
  // such as "../../bin/sh" is refused.
  if (name.value().empty() || name.value().find('/') != std::string::npos || name.value() == "." ||
      name.value() == "..") {
    return webshell::make_error("CFBundleExecutable in Info.plist names no file of the bundle");
  }
  return name;
}

webshell::Result<std::string> restart_program(const std::string& executable) {
  const fs::path path(executable);
  const fs::path folder = path.parent_path();
  // A path counts as a bundle only when its folder is MacOS inside Contents. For "/opt/MacOS/x"
  // the folder above MacOS is "opt", so the path is returned unchanged.
  if (folder.filename() != "MacOS" || folder.parent_path().filename() != "Contents") return executable;
  const fs::path info = folder.parent_path() / "Info.plist";
  std::ifstream in(info, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return webshell::make_error("cannot read " + info.string());
  auto name = bundle_executable_name(text.str());
  if (!name) return name;
  return (folder / name.value()).string();
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& schemes) {
  std::vector<std::string> kept;
  // Index 0, the program path, is skipped, because the spawner puts the new program path first
  // itself. With fewer than two arguments the result is empty.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!url_scheme::is_scheme_url(arguments[i], schemes)) kept.push_back(arguments[i]);
  }
  return kept;
}

ProcessFacility::ProcessFacility(webshell::Result<std::string> executable, std::vector<std::string> arguments,
                                 std::shared_ptr<single_instance::SecondLaunchChannel> second_launch, Spawner spawner)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      second_launch_(std::move(second_launch)),
      spawner_(std::move(spawner)) {}

void ProcessFacility::register_commands(webshell::CommandRegistry& registry) {
  registry.add("process|exit", [](webshell::App& app, const webshell::CallContext&, nlohmann::json args,
                                  webshell::Reply reply) {
    const auto code = args.is_object() ? args.find("code") : args.end();
    // The value is checked as int64 against int's bounds before the narrowing get<int>. So
    // 2147483648, 1.5 and "0" are all rejected, and a non-object counts as a missing key.
    if (code == args.end() || !code->is_number_integer() || code->get<std::int64_t>() < std::numeric_limits<int>::min() ||
        code->get<std::int64_t>() > std::numeric_limits<int>::max()) {
      return reply.reject("invalid args: `code` must be a 32-bit integer");
    }
    // The run-event handler decides; a refused request leaves the program running.
    app.request_exit(code->get<int>());
    reply.resolve(nullptr);
  });
  registry.add("process|restart", [this](webshell::App& app, const webshell::CallContext&, nlohmann::json,
                                         webshell::Reply reply) { restart(app, std::move(reply)); });
}

void ProcessFacility::restart(webshell::App& app, webshell::Reply reply) {
  // The executable path is taken at start. If that failed, the restart fails before touching the
  // channel or the spawner.
  if (!executable_) return reply.reject(std::string(kRestartFailed) + executable_.error());
  auto program = restart_program(executable_.value());
  if (!program) return reply.reject(std::string(kRestartFailed) + program.error());
  const auto arguments =
      restart_arguments(arguments_, url_scheme::configured_schemes(app.config().facilitySettings));

  // The new copy must find no channel here, or it would hand over to this dying copy and end.
  if (second_launch_) second_launch_->close();
  auto started = spawner_(program.value(), arguments);
  if (!started) {
    if (second_launch_) second_launch_->reopen();
    return reply.reject(std::string(kRestartFailed) + started.error());
  }
  // Asked for the record; whether or not the run-event handler refuses, this copy ends now,
  // without the shell's or the facilities' exit handling.
  app.request_exit(webshell::kRestartExitCode);
  // The process ends with code 0 from this call, whether the exit request before it was refused or
  // accepted.
  app.exit(0);
}

}  // namespace process
