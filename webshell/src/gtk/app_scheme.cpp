/*
 * Answers requests for the "app" scheme from a C++ serving function. Each request's URI is passed
 * to the function, and the returned status, headers and body become the WebKit response. The
 * body's bytes are shared with the served response through its shared pointer, so the stream reads
 * them where they are.
 */
#include "gtk/app_scheme.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "gtk/gobject_ptr.hpp"

namespace webshell::gtk {
namespace {

// A std::exception from the serving function becomes a 500 plain-text page carrying its message,
// so it does not escape this noexcept path.
app_context::PageResponse answer(const ServePage& serve, std::string_view uri) noexcept {
  try {
    return serve(uri);
  } catch (const std::exception& error) {
    return {500, {{"Content-Type", "text/plain"}}, std::string("page serving failed: ") + error.what()};
  }
}

void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  const auto& serve = *static_cast<const ServePage*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A request with a null URI is served as if its URI were empty.
  app_context::PageResponse page = answer(serve, uri ? uri : "");

  const auto size = static_cast<gint64>(page.body.size());
  // The stream reads the served bytes in place; they stay alive as long as it holds them.
  auto* keep = new std::shared_ptr<const std::string>(page.body.shared());
  GBytes* bytes = g_bytes_new_with_free_func(
      (*keep)->data(), (*keep)->size(), [](gpointer data) { delete static_cast<std::shared_ptr<const std::string>*>(data); },
      keep);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference, so this one can be dropped at once.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), page.status, nullptr);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers) {
    // Content-Type, matched without regard to case, is also set as the response's content type and
    // still added to the header list.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const ServePage& serve) {
  // Only a pointer to `serve` is stored, with no destroy function, which is why `serve` must
  // outlive the context.
  webkit_web_context_register_uri_scheme(context, "app", on_request, const_cast<ServePage*>(&serve), nullptr);
}

}  // namespace webshell::gtk
