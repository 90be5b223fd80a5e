import { beforeEach, describe, expect, it, vi } from "vitest";
import { captureUsageEvent } from "../usageEvents";
import { createNewPinnedNoteWindow, createNewQuickCaptureWindow } from "../windows/createWindow";
import { getCurrentWindow, getWindowByLabel } from "../windows/findWindow";
import { type FakeShell, installFakeShell, settle } from "./fakeShell";

vi.mock("../usageEvents", () => ({ captureUsageEvent: vi.fn(), forgetUsageUser: vi.fn() }));
vi.mock("../errorReporting", () => ({ reportError: vi.fn() }));

let shell: FakeShell;
beforeEach(() => {
  vi.mocked(captureUsageEvent).mockClear();
  shell = installFakeShell();
});

describe("window creation requests on the wire", () => {
  it("asks for a hidden, centred, frameless capture window that cannot be resized or closed", async () => {
    const handle = createNewQuickCaptureWindow();
    expect(handle.label).toBe("quick-capture");
    await settle();
    expect(shell.callsOf("webview|create_webview_window")).toEqual([
      {
        label: "quick-capture",
        options: {
          url: "/quick-capture",
          title: "Jotspark Quick Capture",
          height: 560,
          width: 700,
          fullscreen: false,
          center: true,
          resizable: false,
          minimizable: false,
          decorations: false,
          maximizable: false,
          closable: false,
          visible: false,
          skipTaskbar: true,
          acceptFirstMouse: true,
        },
      },
    ]);
  });

  it("asks for a visible, frameless, see-through pinned window above all others", async () => {
    const handle = await createNewPinnedNoteWindow("12");
    expect(handle?.label).toBe("pinned-note-12");
    await settle();
    expect(shell.callsOf("webview|create_webview_window")).toEqual([
      {
        label: "pinned-note-12",
        options: {
          url: "/pinned-note/12",
          title: "Pinned note",
          height: 400,
          width: 300,
          maximized: false,
          decorations: false,
          visible: true,
          skipTaskbar: true,
          transparent: true,
          alwaysOnTop: true,
        },
      },
    ]);
  });

  it("leaves no trace when the shell refuses a capture window whose label is in use", async () => {
    shell = installFakeShell("main", ["main", "quick-capture"]);
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    expect(createNewQuickCaptureWindow().label).toBe("quick-capture");
    await settle();
    process.off("unhandledRejection", unhandled);
    expect(unhandled).not.toHaveBeenCalled();
    expect(shell.windows.get("quick-capture")).toEqual({});
  });
});

describe("pinning a note", () => {
  it("twice in a row creates one window and counts one pin", async () => {
    await createNewPinnedNoteWindow("5");
    await settle();
    await expect(createNewPinnedNoteWindow("5")).resolves.toBeUndefined();
    expect(shell.callsOf("webview|create_webview_window")).toHaveLength(1);
    expect(captureUsageEvent).toHaveBeenCalledTimes(1);
    expect(captureUsageEvent).toHaveBeenCalledWith("note_pinned", { note_id: "5" });
  });

  it("twice at once creates one window and counts one pin", async () => {
    const [first, second] = await Promise.all([createNewPinnedNoteWindow("5"), createNewPinnedNoteWindow("5")]);
    expect([first?.label, second]).toEqual(["pinned-note-5", undefined]);
    await settle();
    expect(shell.callsOf("webview|create_webview_window")).toHaveLength(1);
    expect(captureUsageEvent).toHaveBeenCalledTimes(1);
  });

  it("can pin again once the window was closed", async () => {
    const handle = await createNewPinnedNoteWindow("5");
    await settle();
    await handle?.close();
    await expect(createNewPinnedNoteWindow("5")).resolves.toMatchObject({ label: "pinned-note-5" });
    expect(captureUsageEvent).toHaveBeenCalledTimes(2);
  });

  it("counts the pin even when the shell then refuses the window", async () => {
    shell.handle("webview|create_webview_window", () => {
      throw "window could not be made";
    });
    await expect(createNewPinnedNoteWindow("8")).resolves.toMatchObject({ label: "pinned-note-8" });
    expect(captureUsageEvent).toHaveBeenCalledTimes(1);
  });

  it("rejects, and counts nothing, when the windows cannot be listed", async () => {
    shell.handle("window|get_all_windows", () => {
      throw "listing failed";
    });
    await expect(createNewPinnedNoteWindow("5")).rejects.toThrow("listing failed");
    expect(captureUsageEvent).not.toHaveBeenCalled();
    expect(shell.callsOf("webview|create_webview_window")).toEqual([]);
  });
});

describe("finding and driving windows", () => {
  it("finds a window by its exact label only", async () => {
    shell = installFakeShell("main", ["main", "pinned-note-12"]);
    await expect(getWindowByLabel("pinned-note-12")).resolves.toMatchObject({ label: "pinned-note-12" });
    await expect(getWindowByLabel("pinned-note-1")).resolves.toBeUndefined();
  });

  it("addresses every operation to the handle's label", async () => {
    shell = installFakeShell("main", ["main", "quick-capture"]);
    const capture = (await getWindowByLabel("quick-capture"))!;
    await capture.show();
    await capture.setFocus();
    await capture.hide();
    await capture.startDragging();
    await getCurrentWindow().minimize();
    await getCurrentWindow().unminimize();
    expect(shell.calls.slice(1).map(({ cmd, args }) => ({ cmd, args }))).toEqual([
      { cmd: "window|show", args: { label: "quick-capture" } },
      { cmd: "window|set_focus", args: { label: "quick-capture" } },
      { cmd: "window|hide", args: { label: "quick-capture" } },
      { cmd: "window|start_dragging", args: { label: "quick-capture" } },
      { cmd: "window|minimize", args: { label: "main" } },
      { cmd: "window|unminimize", args: { label: "main" } },
    ]);
  });

  it("hears an event bound to its window once", async () => {
    shell = installFakeShell("main", ["main", "quick-capture"]);
    const hide = vi.fn();
    await (await getWindowByLabel("quick-capture"))!.once("WindowBlurred", hide);
    shell.emitFromShell("WindowBlurred", "main");
    shell.emitFromShell("WindowBlurred", "quick-capture");
    shell.emitFromShell("WindowBlurred", "quick-capture");
    await settle();
    expect(hide).toHaveBeenCalledTimes(1);
  });
});
