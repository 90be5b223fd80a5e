import { type EventCallback, invoke, listen, once, type UnlistenFn } from "../bridge";

// A window addressed by its label. Operations go to the shell, which answers for the window that
// holds the label at the time of the call.
export class WindowHandle {
  constructor(readonly label: string) {}

  show(): Promise<void> {
    return this.call("window|show");
  }

  hide(): Promise<void> {
    return this.call("window|hide");
  }

  setFocus(): Promise<void> {
    return this.call("window|set_focus");
  }

  // A close request; the main window refuses it.
  close(): Promise<void> {
    return this.call("window|close");
  }

  minimize(): Promise<void> {
    return this.call("window|minimize");
  }

  unminimize(): Promise<void> {
    return this.call("window|unminimize");
  }

  startDragging(): Promise<void> {
    return this.call("window|start_dragging");
  }

  // Listens to an event bound to this window until the returned function is called.
  listen<T = unknown>(event: string, callback: EventCallback<T>): Promise<UnlistenFn> {
    return listen(event, callback, { kind: "WebviewWindow", label: this.label });
  }

  // Listens once to an event bound to this window.
  once<T = unknown>(event: string, callback: EventCallback<T>): Promise<UnlistenFn> {
    return once(event, callback, { kind: "WebviewWindow", label: this.label });
  }

  private call(cmd: string): Promise<void> {
    return invoke<void>(cmd, { label: this.label });
  }
}
