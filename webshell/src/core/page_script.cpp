#include "core/page_script.hpp"

#include <nlohmann/json.hpp>

namespace webshell::detail {
namespace {

// window.__JOTSPARK_BRIDGE__:
//   windowLabel, webviewLabel        labels of this page's window
//   invoke(cmd, args)                -> Promise: the answer's data, or rejects with its error text
//   listen(event, target, callback)  -> Promise<listener id>; the id is the handler number chosen
//                                       here, so no event can arrive before its callback exists
//   unlisten(event, id)              -> Promise
//   dispatchEvent({event, id, payload}) called by the shell with JSON data
//   channel(callback)                -> the argument value of a new channel: {__JOTSPARK_CHANNEL__: n}
//   dispatchChannelMessage({channel, message}) called by the shell with JSON data
constexpr std::string_view kScript = R"JS((() => {
  if (window.__JOTSPARK_BRIDGE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bridge;
  const callbacks = new Map();
  const channels = new Map();
  let nextCall = 1;
  let nextListener = 1;
  let nextChannel = 1;
  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    if (!handler) { reject('bridge unavailable'); return; }
    try {
      handler.postMessage({ id: nextCall++, cmd, args: args === undefined ? {} : args })
        .then(resolve, (e) => reject(errorText(e)));
    } catch (e) {
      reject(errorText(e));
    }
  });
  const bridge = {
    windowLabel: __WINDOW_LABEL__,
    webviewLabel: __WEBVIEW_LABEL__,
    invoke,
    listen(event, target, callback) {
      const id = nextListener++;
      callbacks.set(id, callback);
      return invoke('event|listen', { event, target, handler: id }).catch((e) => {
        callbacks.delete(id);
        throw e;
      });
    },
    unlisten(event, id) {
      callbacks.delete(id);
      return invoke('event|unlisten', { event, eventId: id });
    },
    dispatchEvent(delivered) {
      const callback = callbacks.get(delivered.id);
      if (callback) callback({ event: delivered.event, id: delivered.id, payload: delivered.payload });
    },
    channel(callback) {
      const id = nextChannel++;
      channels.set(id, callback);
      return { __JOTSPARK_CHANNEL__: id };
    },
    dispatchChannelMessage(delivered) {
      const callback = channels.get(delivered.channel);
      if (callback) callback(delivered.message);
    },
  };
  Object.defineProperty(window, '__JOTSPARK_BRIDGE__', { value: Object.freeze(bridge) });
})();
)JS";

void replace(std::string& text, std::string_view marker, const std::string& value) {
  text.replace(text.find(marker), marker.size(), value);
}

}  // namespace

std::string bridge_page_script(std::string_view window_label, std::string_view webview_label) {
  std::string script(kScript);
  // JSON text with every non-ASCII character escaped is a valid JavaScript string literal.
  auto literal = [](std::string_view s) {
    return nlohmann::json(std::string(s)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  replace(script, "__WINDOW_LABEL__", literal(window_label));
  replace(script, "__WEBVIEW_LABEL__", literal(webview_label));
  return script;
}

}  // namespace webshell::detail
