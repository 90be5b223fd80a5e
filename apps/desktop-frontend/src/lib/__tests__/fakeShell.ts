// A stand-in for the shell behind `window.__JOTSPARK_BRIDGE__`, for unit tests: the page-side
// object the shell injects plus the native commands the front end calls, answering as the shell
// does (refusal and not-found texts, labels in use, event routing). Everything a page sends is
// recorded as it would travel: JSON.
import type { DeliveredEvent, EventCallback, EventTarget } from "../bridge";
import { MAIN_WINDOW_LABEL } from "../consts";

// Any JSON value, as loosely typed as the wire.
type Json = any;
type Handler = (args: Json) => Json | Promise<Json>;

export interface FakeCall {
  cmd: string;
  args: Json;
}

interface Subscription {
  event: string;
  target: EventTarget;
  callback: EventCallback;
}

// Operations the authorisation table grants to the main window alone.
const MAIN_ONLY = new Set([
  "window|minimize",
  "window|unminimize",
  "global_shortcut|register_all",
  "global_shortcut|unregister_all",
]);

const WINDOW_OPERATIONS = ["show", "hide", "set_focus", "minimize", "unminimize", "start_dragging"];

export class FakeShell {
  readonly calls: FakeCall[] = [];
  // Label → the options it was created with (the declared windows have none).
  readonly windows = new Map<string, Json>();
  readonly webviewLabel: string;
  private readonly subscriptions = new Map<number, Subscription>();
  private readonly handlers = new Map<string, Handler>();
  private nextListener = 1;

  constructor(
    readonly windowLabel: string = MAIN_WINDOW_LABEL,
    labels: string[] = [MAIN_WINDOW_LABEL, windowLabel],
  ) {
    this.webviewLabel = windowLabel;
    for (const label of labels) this.windows.set(label, {});
    this.handle("window|get_all_windows", () => [...this.windows.keys()]);
    this.handle("webview|create_webview_window", ({ label, options }) => {
      if (this.windows.has(label)) throw `a window with the label "${label}" already exists`;
      this.windows.set(label, options);
      return null;
    });
    for (const operation of WINDOW_OPERATIONS) {
      this.handle(`window|${operation}`, ({ label }) => {
        this.requireWindow(label);
        return null;
      });
    }
    this.handle("window|close", ({ label }) => {
      this.requireWindow(label);
      // The main window refuses close requests.
      if (label !== MAIN_WINDOW_LABEL) this.windows.delete(label);
      return null;
    });
    this.handle("event|emit", ({ event, payload }) => {
      this.deliver(event, payload ?? null, () => true);
      return null;
    });
    this.handle("event|listen", ({ handler }) => handler);
    this.handle("event|unlisten", () => null);
  }

  // Answers `cmd` with `handler` from now on (replacing what the fake does by default); a thrown
  // text becomes the rejection, as the shell's error texts do.
  handle(cmd: string, handler: Handler): void {
    this.handlers.set(cmd, handler);
  }

  callsOf(cmd: string): Json[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  // The shell's own events (WindowFocused, WindowBlurred) of window `label`.
  emitFromShell(event: string, label: string, payload: Json = null): void {
    this.deliver(event, payload, (target) => target.kind === "Any" || target.label === label);
  }

  // Lets pending deliveries and answers run.
  settle(): Promise<void> {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }

  // --- the page-side object ---

  invoke = async (cmd: string, args: unknown): Promise<Json> => {
    const wire = JSON.parse(JSON.stringify(args ?? {}));
    this.calls.push({ cmd, args: wire });
    await Promise.resolve();
    if (MAIN_ONLY.has(cmd) && this.windowLabel !== MAIN_WINDOW_LABEL) {
      throw `Command ${cmd} not allowed by ACL`;
    }
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd.slice(cmd.indexOf("|") + 1)} not found`;
    return handler(wire);
  };

  listen = async (event: string, target: EventTarget, callback: EventCallback): Promise<number> => {
    const id = this.nextListener++;
    this.subscriptions.set(id, { event, target, callback });
    try {
      return await this.invoke("event|listen", { event, target, handler: id });
    } catch (error) {
      this.subscriptions.delete(id);
      throw error;
    }
  };

  unlisten = (event: string, id: number): Promise<Json> => {
    this.subscriptions.delete(id);
    return this.invoke("event|unlisten", { event, eventId: id });
  };

  private requireWindow(label: string): void {
    if (!this.windows.has(label)) throw `window not found: ${label}`;
  }

  private deliver(event: string, payload: Json, reaches: (target: EventTarget) => boolean): void {
    const ids = [...this.subscriptions]
      .filter(([, subscription]) => subscription.event === event && reaches(subscription.target))
      .map(([id]) => id);
    // Deliveries run later, in the page's own turn; a subscription cancelled meanwhile gets nothing.
    setTimeout(() => {
      for (const id of ids) {
        const delivered: DeliveredEvent = { event, id, payload };
        this.subscriptions.get(id)?.callback(delivered);
      }
    }, 0);
  }
}

// Puts a fresh fake shell behind the bridge of this test page, for the page of window `label`.
export function installFakeShell(label?: string, labels?: string[]): FakeShell {
  const shell = new FakeShell(label, labels);
  Object.defineProperty(window, "__JOTSPARK_BRIDGE__", { value: shell, configurable: true });
  return shell;
}
