/*
 * Provides the opener|open_url command and the external-link handler, both of which pass a URL to
 * the injected UrlLauncher. The command checks its arguments, refuses a chosen program and
 * anything is_openable_url rejects, then answers the page from the launcher's callback; the link
 * handler only reports a failed launch on standard error, with secrets stripped.
 */
#include "opener.hpp"

#include <utility>

#include <cstdio>

#include <app_context/authorisation.hpp>
#include <app_context/url_secrets.hpp>
#include <webshell/app.hpp>
#include <webshell/command.hpp>

namespace opener {
namespace {

constexpr std::string_view kLinkClickScript = R"JS((() => {
  const openable = ['http://', 'https://', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    let link = event.target;
    while (link && !(link instanceof HTMLAnchorElement)) link = link.parentElement;
    if (!link || link.target !== '_blank') return;
    const url = link.href;
    if (!url || !openable.some((prefix) => url.startsWith(prefix))) return;
    event.preventDefault();
    // A refusal is left to the page's own handling of unhandled failures.
    window.__JOTSPARK_BRIDGE__.invoke('opener|open_url', { url });
  });
})();
)JS";

}  // namespace

std::string_view link_click_script() { return kLinkClickScript; }

OpenerFacility::OpenerFacility(UrlLauncher launcher) : launcher_(std::move(launcher)) {}

void OpenerFacility::register_commands(webshell::CommandRegistry& registry) {
  registry.add("opener|open_url", [this](webshell::App&, const webshell::CallContext&, nlohmann::json args,
                                         webshell::Reply reply) {
    // find runs only on an object; for anything else url is end(), which the check below turns
    // into the same rejection.
    auto url = args.is_object() ? args.find("url") : args.end();
    if (!args.is_object() || url == args.end() || !url->is_string()) {
      return reply.reject("invalid args: `url` must be a string");
    }
    // Which program opens a URL is the system's choice; a page may not name one.
    if (auto with = args.find("with"); with != args.end() && !with->is_null()) {
      return reply.reject("opening with a chosen program is not supported");
    }
    // The text goes to the validator unaltered, so a leading space or an empty string is refused
    // with the URL echoed in the message.
    const std::string text = url->get<std::string>();
    if (!app_context::is_openable_url(text)) return reply.reject("Not allowed to open url " + text);
    // reply is copied into the callback, so the page's answer can come after this handler returns,
    // whenever the launcher calls done.
    launcher_(text, [reply](webshell::Result<void> opened) {
      if (opened) {
        reply.resolve(nullptr);
      } else {
        reply.reject(opened.error());
      }
    });
  });
}

webshell::Result<void> OpenerFacility::setup(webshell::App& app) {
  // The shell hands over only addresses the URL validator admits.
  app.on_external_link([launcher = launcher_](webshell::App&, const std::string& url) {
    launcher(url, [url](webshell::Result<void> opened) {
      if (opened) return;
      // Standard error is no place for a query or a fragment, which can carry tokens.
      std::fprintf(stderr, "opener: cannot open %s: %s\n", app_context::without_url_secrets(url).c_str(),
                   app_context::without_url_secrets(opened.error()).c_str());
    });
  });
  return {};
}

}  // namespace opener
