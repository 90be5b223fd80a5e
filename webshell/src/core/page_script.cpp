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
// The page's bridge talks to the shell only through the relay, which runs in a script world of
// its own in the top frame and alone can reach the native message handler. Calls and answers
// cross between the worlds as JSON texts in DOM events on the top frame's document, which no
// frame of another origin can reach: whatever arrives natively comes from the top frame.
constexpr std::string_view kCallEvent = "__jotspark_bridge_call";
constexpr std::string_view kAnswerEvent = "__jotspark_bridge_answer";
constexpr std::string_view kReadyEvent = "__jotspark_bridge_ready";

constexpr std::string_view kScript = R"JS((() => {
  if (window.__JOTSPARK_BRIDGE__) return;
  const callbacks = new Map();
  const channels = new Map();
  const pending = new Map();
  const queued = [];
  let nextCall = 1;
  let nextListener = 1;
  let nextChannel = 1;
  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  // True when the relay took the call; it cancels the event to say so.
  const post = (detail) => !document.dispatchEvent(new CustomEvent(__CALL_EVENT__, { detail, cancelable: true }));
  document.addEventListener(__READY_EVENT__, () => { while (queued.length) post(queued.shift()); });
  document.addEventListener(__ANSWER_EVENT__, (event) => {
    const answer = JSON.parse(event.detail);
    const waiting = pending.get(answer.id);
    if (!waiting) return;
    pending.delete(answer.id);
    if (answer.ok) waiting.resolve(answer.value); else waiting.reject(answer.error);
  });
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = nextCall++;
    let detail;
    try {
      detail = id + ':' + JSON.stringify({ id, cmd, args: args === undefined ? {} : args });
    } catch (e) {
      reject(errorText(e));
      return;
    }
    pending.set(id, { resolve, reject });
    if (!post(detail)) queued.push(detail);
  });
  const bridge = {
    windowLabel: __WINDOW_LABEL__,
    webviewLabel: __WEBVIEW_LABEL__,
    seeThrough: __SEE_THROUGH__,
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

// "<id>:<message JSON>" in, {id, ok, value | error} as JSON out.
constexpr std::string_view kRelayScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bridge;
  if (!handler) return;
  const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const answer = (message) => document.dispatchEvent(new CustomEvent(__ANSWER_EVENT__, { detail: JSON.stringify(message) }));
  document.addEventListener(__CALL_EVENT__, (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    event.preventDefault();
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    try {
      handler.postMessage(detail.slice(colon + 1)).then(
        (value) => answer({ id, ok: true, value: value === undefined ? null : value }),
        (e) => answer({ id, ok: false, error: errorText(e) }));
    } catch (e) {
      answer({ id, ok: false, error: errorText(e) });
    }
  });
  document.dispatchEvent(new CustomEvent(__READY_EVENT__));
})();
)JS";

void replace(std::string& text, std::string_view marker, const std::string& value) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

// JSON text with every non-ASCII character escaped is a valid JavaScript string literal.
std::string literal(std::string_view s) {
  return nlohmann::json(std::string(s)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string with_event_names(std::string_view source) {
  std::string script(source);
  replace(script, "__CALL_EVENT__", literal(kCallEvent));
  replace(script, "__ANSWER_EVENT__", literal(kAnswerEvent));
  replace(script, "__READY_EVENT__", literal(kReadyEvent));
  return script;
}

}  // namespace

std::string bridge_page_script(std::string_view window_label, std::string_view webview_label, bool see_through) {
  std::string script = with_event_names(kScript);
  replace(script, "__WINDOW_LABEL__", literal(window_label));
  replace(script, "__WEBVIEW_LABEL__", literal(webview_label));
  replace(script, "__SEE_THROUGH__", see_through ? "true" : "false");
  return script;
}

std::string bridge_relay_script() { return with_event_names(kRelayScript); }

}  // namespace webshell::detail
