/*
 * Keeps the page script as a raw string literal and hands out a fresh copy on each call. Run in a
 * page, the script does nothing when the bridge object is absent. Otherwise it replaces
 * `window.Notification` with a class whose constructor sends `notify` and does not wait for the
 * answer. `permission` starts as "default". At load it is set once from `is_permission_granted`,
 * unless a `requestPermission` answer has already changed it. `requestPermission` asks the shell
 * each time it is called, stores the answer and passes it to an optional callback.
 */
#include "notification_page_script.hpp"

#include <string_view>

namespace notification {
namespace {

// When `options.body` is undefined, `args` has no body member, so the shell parses it as an absent
// body. The instance's `body` then reads as an empty string.
constexpr std::string_view kScript = R"JS((() => {
  const bridge = window.__JOTSPARK_BRIDGE__;
  if (!bridge) return;
  // "default" until the shell has said whether notifications can be shown.
  let permission = 'default';

  class Notification {
    constructor(title, options) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
      }
      const body = options && options.body !== undefined ? String(options.body) : undefined;
      this.title = String(title);
      this.body = body === undefined ? '' : body;
      const args = { title: this.title };
      if (body !== undefined) args.body = body;
      // Left unhandled on purpose: a notification that cannot be shown reaches the page's own
      // error capture instead of vanishing.
      bridge.invoke('notification|notify', args);
    }

    static get permission() {
      return permission;
    }

    static requestPermission(callback) {
      return bridge.invoke('notification|request_permission').then((state) => {
        permission = state;
        if (typeof callback === 'function') callback(state);
        return state;
      });
    }
  }

  Object.defineProperty(window, 'Notification', { value: Notification, writable: true, configurable: true });

  bridge.invoke('notification|is_permission_granted').then(
    (granted) => {
      // An answer to requestPermission that came first stands.
      if (permission === 'default') permission = granted ? 'granted' : 'denied';
    },
    // Unanswered, the permission truthfully stays "default".
    () => {},
  );
})();
)JS";

}  // namespace

std::string notification_page_script() { return std::string(kScript); }

}  // namespace notification
