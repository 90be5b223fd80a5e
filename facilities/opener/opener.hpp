#pragma once
// The URL-opening facility: opens a URL with the system's default application for its kind, behind
// the program's URL validator, and opens clicked links that ask for a new window the same way.

#include <functional>
#include <string>
#include <string_view>

#include <webshell/facility.hpp>
#include <webshell/result.hpp>

namespace opener {

// Opens `url` with the default application; `done` receives the outcome, on the main thread.
using UrlLauncher = std::function<void(const std::string& url, std::function<void(webshell::Result<void>)> done)>;

// The system's launcher (GIO's default handler for the URL's scheme).
UrlLauncher system_url_launcher();

// The page script: a click on a link (or inside one) whose target is "_blank" and whose address
// begins with "http://", "https://", "mailto:" or "tel:" calls opener|open_url with that address
// instead of letting the page navigate.
std::string_view link_click_script();

class OpenerFacility final : public webshell::Facility {
 public:
  explicit OpenerFacility(UrlLauncher launcher = system_url_launcher());

  std::string_view name() const override { return "opener"; }
  void register_commands(webshell::CommandRegistry& registry) override;
  std::vector<std::string> page_scripts() const override { return {std::string(link_click_script())}; }
  // Foreign links a page would follow (which the shell never loads) are opened the same way.
  webshell::Result<void> setup(webshell::App& app) override;

 private:
  UrlLauncher launcher_;
};

}  // namespace opener
