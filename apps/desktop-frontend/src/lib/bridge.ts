// The one module that touches the native bridge. Everything else imports from here.
//
// The shell puts a frozen `window.__JOTSPARK_BRIDGE__` into every page before its scripts run
// (see webshell/README.md): the page's window and web-view labels, `invoke`, which answers with
// the command's data or rejects with its error text, and `listen`/`unlisten`, which keep the
// page's callbacks for the events the shell delivers, and `channel`, which keeps a callback
// for the messages a native command sends back to this page.
import { reportError } from "./errorReporting";

export type EventTarget = { kind: "Any" } | { kind: "WebviewWindow"; label: string };

export interface DeliveredEvent<T = unknown> {
  event: string;
  // The subscription the event was delivered to.
  id: number;
  // As sent; null when none was sent.
  payload: T;
}

export type EventCallback<T = unknown> = (event: DeliveredEvent<T>) => void;

// What a page passes, as one argument of a call, for a channel it created.
export interface ChannelArg {
  readonly __JOTSPARK_CHANNEL__: number;
}
export type UnlistenFn = () => Promise<void>;

interface NativeBridge {
  readonly windowLabel: string;
  readonly webviewLabel: string;
  // The window is drawn see-through: what the page leaves unpainted shows what lies behind it.
  readonly seeThrough?: boolean;
  invoke(cmd: string, args: unknown): Promise<unknown>;
  listen(event: string, target: EventTarget, callback: EventCallback): Promise<number>;
  unlisten(event: string, id: number): Promise<unknown>;
  channel(callback: (message: unknown) => void): ChannelArg;
}

declare global {
  interface Window {
    __JOTSPARK_BRIDGE__?: NativeBridge;
  }
}

function native(): NativeBridge {
  const bridge = window.__JOTSPARK_BRIDGE__;
  if (!bridge) throw new Error("The native bridge is not available in this page");
  return bridge;
}

// The shell rejects with a bare text; callers and error reports want an Error with that message.
async function nativeCall<T>(call: () => Promise<unknown>): Promise<T> {
  try {
    return (await call()) as T;
  } catch (error) {
    throw error instanceof Error ? error : new Error(String(error));
  }
}

export function invoke<T = unknown>(cmd: string, args: unknown = {}): Promise<T> {
  return nativeCall<T>(() => native().invoke(cmd, args));
}

export function currentWindowLabel(): string {
  return native().windowLabel;
}

// Whether this page's window is drawn see-through. A window asked to be transparent is drawn
// opaque where the screen has no compositor; its page then paints a background of its own.
export function isSeeThroughWindow(): boolean {
  return window.__JOTSPARK_BRIDGE__?.seeThrough === true;
}

// Subscribes `callback` to `event` from the windows `target` names (any window by default).
// Resolves once the shell has confirmed the subscription, with the function that cancels it.
export async function listen<T = unknown>(
  event: string,
  callback: EventCallback<T>,
  target: EventTarget = { kind: "Any" },
): Promise<UnlistenFn> {
  const id = await nativeCall<number>(() => native().listen(event, target, callback as EventCallback));
  return () => nativeCall<void>(() => native().unlisten(event, id));
}

// Like `listen`, but the subscription ends after its first delivery.
export async function once<T = unknown>(
  event: string,
  callback: EventCallback<T>,
  target: EventTarget = { kind: "Any" },
): Promise<UnlistenFn> {
  let fired = false;
  let unlisten: UnlistenFn | undefined;
  const cancel = () => void unlisten?.().catch(reportError);
  unlisten = await listen<T>(
    event,
    (delivered) => {
      if (fired) return;
      fired = true;
      callback(delivered);
      cancel();
    },
    target,
  );
  // A delivery can arrive before the shell's confirmation.
  if (fired) cancel();
  return unlisten;
}

// A channel for one call: the command the value is passed to may call `onMessage` with each
// message it sends back (progress, key presses…), for as long as this page lives.
//   invoke("updater|download", { onEvent: createChannel<DownloadEvent>(show) })
export function createChannel<T = unknown>(onMessage: (message: T) => void): ChannelArg {
  return native().channel(onMessage as (message: unknown) => void);
}
