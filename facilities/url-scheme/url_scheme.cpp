/*
 * Finds URLs of the configured schemes among command-line arguments and holds the latest list for
 * pages. The commands and the observer share one State through a shared_ptr. setup fills the
 * schemes and seeds `current` from this copy's own arguments. The observer later replaces
 * `current` and emits DeepLinkOpened on the main thread. get_current answers null until a
 * non-empty list has been held.
 */
#include "url_scheme.hpp"

#include <algorithm>
#include <utility>

#include <webshell/app.hpp>
#include <webshell/command.hpp>

namespace url_scheme {
namespace {

// Converts ASCII only, independent of the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// Follows the URL scheme syntax: a letter first, then letters, digits, '+', '-' or '.'.
bool is_scheme_char(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The URL's scheme in lower case, or "" when the text does not begin with one.
std::string scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(url[i], i == 0)) return "";
  }
  return lowercase(url.substr(0, colon));
}

}  // namespace

std::vector<std::string> configured_schemes(const app_context::FacilitySettings& settings) {
  std::vector<std::string> schemes;
  auto facility = settings.find("deep_link");
  if (facility == settings.end()) return schemes;
  const auto& value = facility->second;
  if (!value.is_object() || !value.contains("desktop") || !value["desktop"].is_object()) return schemes;
  const auto& desktop = value["desktop"];
  if (!desktop.contains("schemes") || !desktop["schemes"].is_array()) return schemes;
  for (const auto& scheme : desktop["schemes"]) {
    // Lowercasing here matches scheme_of's lowercase result, which makes the comparison
    // case-insensitive.
    if (scheme.is_string()) schemes.push_back(lowercase(scheme.get<std::string>()));
  }
  return schemes;
}

bool is_scheme_url(std::string_view text, const std::vector<std::string>& schemes) {
  const std::string scheme = scheme_of(text);
  return !scheme.empty() && std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

std::vector<std::string> scheme_urls(const std::vector<std::string>& arguments, const std::vector<std::string>& schemes) {
  std::vector<std::string> urls;
  // Starts at 1 to skip the program path, so an empty list or a lone path yields nothing.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (is_scheme_url(arguments[i], schemes)) urls.push_back(arguments[i]);
  }
  return urls;
}

UrlSchemeFacility::UrlSchemeFacility(std::vector<std::string> launch_arguments)
    : state_(std::make_shared<State>(State{std::move(launch_arguments), {}, std::nullopt})) {}

void UrlSchemeFacility::register_commands(webshell::CommandRegistry& registry) {
  registry.add("deep_link|get_current",
               [state = state_](webshell::App&, const webshell::CallContext&, nlohmann::json, webshell::Reply reply) {
                 reply.resolve(state->current ? nlohmann::json(*state->current) : nlohmann::json(nullptr));
               });
}

webshell::Result<void> UrlSchemeFacility::setup(webshell::App& app) {
  state_->schemes = configured_schemes(app.config().facilitySettings);
  // `current` is set only for a non-empty list, so get_current stays null without a link.
  if (auto urls = scheme_urls(state_->launch_arguments, state_->schemes); !urls.empty()) {
    state_->current = std::move(urls);
  }
  return {};
}

SecondLaunchObserver UrlSchemeFacility::second_launch_observer() const {
  return [state = state_](webshell::App& app, const std::vector<std::string>& arguments) {
    // On the main thread, which also runs only after every facility has been set up.
    app.run_on_main_thread([state, &app, arguments] {
      auto urls = scheme_urls(arguments, state->schemes);
      if (urls.empty()) return;
      state->current = urls;
      app.emit(kDeepLinkOpenedEvent, urls);
    });
  };
}

}  // namespace url_scheme
