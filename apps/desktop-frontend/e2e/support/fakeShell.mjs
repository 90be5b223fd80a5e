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

/**
 * The page-side object of the bridge, as the shell injects it: `send(cmd, args)` carries a call to
 * the shell and resolves with {ok, value} or {ok: false, error}. Self-contained, so the browser
 * harness can put its source into a page.
 * @param {string} label
 * @param {(cmd: string, args: unknown) => Promise<{ok: boolean, value?: any, error?: string}>} send
 */
export function makePageBridge(label, send) {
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
