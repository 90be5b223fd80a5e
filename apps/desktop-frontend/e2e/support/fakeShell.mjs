// A stand-in for the native shell, for front-end tests: the commands the pages call (windows,
// event broadcast, the main-window-only grants) answered as the shell answers them, and the
// page-side bridge object the shell injects into every page. Unit tests attach one page;
// the browser harness attaches one per window. Everything a page sends is recorded as JSON.

const MAIN_WINDOW_LABEL = "main";

// Operations the authorisation table grants to the main window alone (among those pages call).
const MAIN_ONLY = new Set([
  "window|minimize",
  "window|unminimize",
  "global_shortcut|register_all",
  "global_shortcut|unregister_all",
]);

const WINDOW_OPERATIONS = ["show", "hide", "set_focus", "minimize", "unminimize", "start_dragging"];

const CLIPBOARD_FORMATS = ["html", "rtf", "text"];

/**
 * The page-side object of the bridge, as the shell injects it: `send(cmd, args)` carries a call to
 * the shell and resolves with {ok, value} or {ok: false, error}; `seeThrough`: the window is drawn
 * see-through. Self-contained, so the browser harness can put its source into a page.
 * @param {string} label
 * @param {(cmd: string, args: unknown) => Promise<{ok: boolean, value?: any, error?: string}>} send
 * @param {boolean} [seeThrough]
 */
export function makePageBridge(label, send, seeThrough = false) {
  const callbacks = new Map();
  const channels = new Map();
  let nextListener = 1;
  let nextChannel = 1;
  const invoke = (cmd, args) =>
    send(cmd, args === undefined ? {} : args).then((answer) =>
      answer.ok ? answer.value : Promise.reject(answer.error),
    );
  return Object.freeze({
    windowLabel: label,
    webviewLabel: label,
    seeThrough,
    invoke,
    listen(event, target, callback) {
      const id = nextListener++;
      callbacks.set(id, callback);
      return invoke("event|listen", { event, target, handler: id }).catch((error) => {
        callbacks.delete(id);
        throw error;
      });
    },
    unlisten(event, id) {
      callbacks.delete(id);
      return invoke("event|unlisten", { event, eventId: id });
    },
    dispatchEvent(delivered) {
      callbacks.get(delivered.id)?.({ event: delivered.event, id: delivered.id, payload: delivered.payload });
    },
    channel(callback) {
      const id = nextChannel++;
      channels.set(id, callback);
      return { __JOTSPARK_CHANNEL__: id };
    },
    dispatchChannelMessage(delivered) {
      channels.get(delivered.channel)?.(delivered.message);
    },
  });
}

/**
 * @typedef {{ kind: "Any" } | { kind: "WebviewWindow", label: string }} EventTarget
 * @typedef {{ view: string, id: number, event: string, target: EventTarget }} Subscription
 * @typedef {(args: any, caller: string) => any} Handler
 * @typedef {(delivered: {event: string, id: number, payload: any}) => void} EventSink
 * @typedef {(delivered: {channel: number, message: any}) => void} ChannelSink
 * @typedef {{ deliver: EventSink, deliverChannel: ChannelSink }} Page
 */

export class FakeShell {
  /**
   * @param {object} [hooks]
   * @param {string[]} [hooks.windows] labels of the windows that exist at the start
   * @param {(label: string, options: any) => void | Promise<void>} [hooks.openWindow] a creation request was accepted
   * @param {(label: string) => void | Promise<void>} [hooks.closeWindow] a window was closed
   */
  constructor({ windows = [MAIN_WINDOW_LABEL], openWindow = () => {}, closeWindow = () => {} } = {}) {
    /** @type {{ label: string, cmd: string, args: any }[]} */
    this.calls = [];
    /** Label → the options the window was created with ({} for the windows there at the start). */
    this.windows = new Map(windows.map((label) => [label, {}]));
    /** @type {Subscription[]} */
    this.subscriptions = [];
    /** Label → the page its window shows now. @type {Map<string, Page>} */
    this.pages = new Map();
    /** @type {Map<string, Handler>} */
    this.handlers = new Map();

    this.handle("window|get_all_windows", () => [...this.windows.keys()]);
    this.handle("webview|create_webview_window", async ({ label, options }) => {
      if (this.windows.has(label)) throw `a window with label \`${label}\` already exists`;
      this.windows.set(label, options);
      await openWindow(label, options);
      return null;
    });
    for (const operation of WINDOW_OPERATIONS) {
      this.handle(`window|${operation}`, ({ label }) => {
        this.requireWindow(label);
        return null;
      });
    }
    this.handle("window|close", async ({ label }) => {
      this.requireWindow(label);
      // The main window refuses close requests.
      if (label === MAIN_WINDOW_LABEL) return null;
      this.windows.delete(label);
      this.detach(label);
      await closeWindow(label);
      return null;
    });
    /** What the clipboard offers, by format ("html", "rtf", "text"). */
    this.clipboard = new Map();
    for (const format of CLIPBOARD_FORMATS) {
      this.handle(`clipboard|has_${format}`, () => this.clipboard.has(format));
      this.handle(`clipboard|read_${format}`, () => {
        if (!this.clipboard.has(format)) throw "No string found";
        return this.clipboard.get(format);
      });
    }
    /** Whether the program starts at log-in. */
    this.autostart = false;
    this.handle("autostart|is_enabled", () => this.autostart);
    for (const [operation, enabled] of [["enable", true], ["disable", false]]) {
      this.handle(`autostart|${operation}`, () => {
        this.autostart = enabled;
        return null;
      });
    }
    /** Accelerator → the channel of its registration, for the accelerators this program holds. */
    this.shortcuts = new Map();
    /** Accelerator → the refusal text the facility gives for it (unknown key, held by another program). */
    this.refusedShortcuts = new Map();
    const refusal = (shortcut) => {
      if (this.refusedShortcuts.has(shortcut)) throw this.refusedShortcuts.get(shortcut);
    };
    this.handle("global_shortcut|is_registered", ({ shortcut }) => {
      refusal(shortcut);
      return this.shortcuts.has(shortcut);
    });
    this.handle("global_shortcut|register", (args, caller) => {
      const handler = this.channel(caller, args, "handler");
      for (const shortcut of args.shortcuts) {
        refusal(shortcut);
        if (this.shortcuts.has(shortcut)) throw `${shortcut} is already registered`;
      }
      for (const shortcut of args.shortcuts) this.shortcuts.set(shortcut, handler);
      return null;
    });
    this.handle("global_shortcut|unregister", ({ shortcuts }) => {
      for (const shortcut of shortcuts) refusal(shortcut);
      for (const shortcut of shortcuts) this.shortcuts.delete(shortcut);
      return null;
    });
    this.handle("event|emit", ({ event, payload }) => {
      this.deliver(event, payload ?? null, () => true);
      return null;
    });
    this.handle("event|listen", ({ event, target, handler }, caller) => {
      this.subscriptions = this.subscriptions.filter((s) => !(s.view === caller && s.id === handler));
      this.subscriptions.push({ view: caller, id: handler, event, target });
      return handler;
    });
    this.handle("event|unlisten", ({ eventId }, caller) => {
      this.subscriptions = this.subscriptions.filter((s) => !(s.view === caller && s.id === eventId));
      return null;
    });
  }

  /** Answers `cmd` with `handler` from now on; a thrown text becomes the rejection. */
  handle(cmd, /** @type {Handler} */ handler) {
    this.handlers.set(cmd, handler);
  }

  /** The arguments of every call of `cmd`, in order. */
  callsOf(cmd) {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  /**
   * The page of window `label` is loaded; `deliver` hands it one delivered event,
   * `deliverChannel` one channel message.
   * @param {string} label
   * @param {EventSink} deliver
   * @param {ChannelSink} [deliverChannel]
   */
  attach(label, deliver, deliverChannel = () => {}) {
    this.pages.set(label, { deliver, deliverChannel });
  }

  /**
   * The channel that the page of window `caller` passed as argument `key` of its call, as a
   * command's handler takes it: `send(message)` reaches the page's callback while that page lives.
   * @param {string} caller
   * @param {any} args
   * @param {string} key
   */
  channel(caller, args, key) {
    const value = args?.[key];
    const id = value?.__JOTSPARK_CHANNEL__;
    if (!Number.isInteger(id) || id <= 0 || Object.keys(value).length !== 1) {
      throw `invalid args: \`${key}\` must be a channel`;
    }
    const page = this.pages.get(caller);
    const isOpen = () => page !== undefined && this.pages.get(caller) === page;
    return {
      id,
      isOpen,
      send: (/** @type {any} */ message) => {
        if (isOpen()) page?.deliverChannel({ channel: id, message: JSON.parse(JSON.stringify(message ?? null)) });
      },
    };
  }

  /**
   * The keys of `shortcut` go down and come up, as the system-wide shortcut facility tells the
   * handler of its registration. Returns false when this program does not hold `shortcut`.
   * @param {string} shortcut
   */
  pressShortcut(shortcut) {
    const handler = this.shortcuts.get(shortcut);
    if (!handler?.isOpen()) return false;
    for (const state of ["Pressed", "Released"]) handler.send({ shortcut, state });
    return true;
  }

  /** The page of window `label` went away, and its subscriptions with it. */
  detach(label) {
    this.pages.delete(label);
    this.subscriptions = this.subscriptions.filter((s) => s.view !== label);
  }

  /** One call from the page of window `caller`, answered as the bridge answers it. */
  async call(caller, cmd, args) {
    const wire = JSON.parse(JSON.stringify(args ?? {}));
    this.calls.push({ label: caller, cmd, args: wire });
    try {
      if (MAIN_ONLY.has(cmd) && caller !== MAIN_WINDOW_LABEL) throw `Command ${cmd} not allowed by ACL`;
      const handler = this.handlers.get(cmd);
      if (!handler) throw `Command ${cmd.slice(cmd.indexOf("|") + 1)} not found`;
      const value = await handler(wire, caller);
      return { ok: true, value: value === undefined ? null : value };
    } catch (error) {
      return { ok: false, error: typeof error === "string" ? error : String(error?.message ?? error) };
    }
  }

  /**
   * The shell's own per-window events (WindowFocused, WindowBlurred) of window `label`.
   * @param {string} event
   * @param {string} label
   * @param {any} [payload]
   */
  emitFromShell(event, label, payload = null) {
    this.deliver(event, payload, (target) => target.kind === "Any" || target.label === label);
  }

  /**
   * An event the shell sends to every subscription (DeepLinkOpened).
   * @param {string} event
   * @param {any} [payload]
   */
  broadcast(event, payload = null) {
    this.deliver(event, payload, () => true);
  }

  requireWindow(label) {
    if (!this.windows.has(label)) throw `window not found: ${label}`;
  }

  deliver(event, payload, reaches) {
    for (const subscription of this.subscriptions) {
      if (subscription.event !== event || !reaches(subscription.target)) continue;
      this.pages.get(subscription.view)?.deliver({ event, id: subscription.id, payload });
    }
  }
}
