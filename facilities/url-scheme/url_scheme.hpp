#pragma once
// The URL-scheme facility: the program's own scheme ("jotspark") from the configuration record.
// On Linux a link of the scheme arrives as an argument of a new copy: on the first copy's own
// command line it is a URL of the current launch; from a second launch it becomes DeepLinkOpened.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <app_context/app_context.hpp>
#include <webshell/facility.hpp>

namespace url_scheme {

// The event that carries the URLs of a second launch to every window.
inline constexpr std::string_view kDeepLinkOpenedEvent = "DeepLinkOpened";

// The schemes under deep_link → desktop → schemes, in lower case.
std::vector<std::string> configured_schemes(const app_context::FacilitySettings& settings);

// Whether `text` begins with one of `schemes` (compared without regard to case) and a colon.
bool is_scheme_url(std::string_view text, const std::vector<std::string>& schemes);

// The arguments after the program path whose scheme is one of `schemes` (compared without regard
// to case), unchanged and in their order.
std::vector<std::string> scheme_urls(const std::vector<std::string>& arguments, const std::vector<std::string>& schemes);

// Hands a second launch's arguments (program path first) to the facility; safe from any thread.
using SecondLaunchObserver = std::function<void(webshell::App& app, const std::vector<std::string>& arguments)>;

class UrlSchemeFacility final : public webshell::Facility {
 public:
  // `launch_arguments`: this copy's own arguments, program path first.
  explicit UrlSchemeFacility(std::vector<std::string> launch_arguments);

  std::string_view name() const override { return "deep_link"; }
  void register_commands(webshell::CommandRegistry& registry) override;
  webshell::Result<void> setup(webshell::App& app) override;

  // Turns the scheme's URLs among a second launch's arguments into the held list and a
  // DeepLinkOpened for every window; a launch without such a URL changes nothing.
  SecondLaunchObserver second_launch_observer() const;

 private:
  struct State {
    std::vector<std::string> launch_arguments;
    std::vector<std::string> schemes;
    std::optional<std::vector<std::string>> current;  // the latest list received in this run
  };
  std::shared_ptr<State> state_;  // touched on the main thread only
};

}  // namespace url_scheme
