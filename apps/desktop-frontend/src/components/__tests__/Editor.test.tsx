import type { Editor as TiptapEditor } from "@tiptap/core";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pageEditor, typeInto } from "../../__tests__/support/editorInput";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";
import { Editor, type EditorProps } from "../Editor";
import { EditorToolbar } from "../EditorToolbar";

const doc = (...content: unknown[]) => ({ type: "doc", content });
const paragraph = (text?: string) => (text ? { type: "paragraph", content: [{ type: "text", text }] } : { type: "paragraph" });
const EMPTY = doc(paragraph());
const stored = (value: unknown) => JSON.stringify(value);

function editorOf(container: HTMLElement): TiptapEditor {
  const editor = pageEditor(container);
  if (!editor) throw new Error("no editor in the page");
  return editor;
}

function mount(props: EditorProps) {
  const onUpdate = vi.fn();
  const onBlur = vi.fn();
  const view = render(<Editor onUpdate={onUpdate} onBlur={onBlur} {...props} />);
  const rerender = (next: EditorProps) => view.rerender(<Editor onUpdate={onUpdate} onBlur={onBlur} {...next} />);
  return { ...view, onUpdate, onBlur, rerender, editor: () => editorOf(view.container) };
}

const type = typeInto;

function press(editor: TiptapEditor, key: string, modifiers: Partial<KeyboardEventInit> = {}) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers });
  act(() => {
    editor.view.dom.dispatchEvent(event);
  });
  return event;
}

const json = (editor: TiptapEditor) => editor.getJSON();

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

describe("loading a note", () => {
  it.each([
    { content: "{}", shows: EMPTY },
    { content: stored(doc(paragraph("kept"))), shows: doc(paragraph("kept")) },
    { content: undefined, shows: EMPTY },
  ])("opens $content as its document without calling back", ({ content, shows }) => {
    const { editor, onUpdate, onBlur } = mount({ noteData: { id: 1, content } });
    expect(json(editor())).toEqual(shows);
    expect(onUpdate).not.toHaveBeenCalled();
    expect(onBlur).not.toHaveBeenCalled();
  });

  it.each([
    { next: "", why: "empty content" },
    { next: undefined, why: "no content" },
    { next: "{}", why: "a new note" },
  ])("replaces the previous note's text when the next note has $why", ({ next }) => {
    const { editor, onUpdate, rerender } = mount({ noteData: { id: 1, content: stored(doc(paragraph("first note"))) } });
    rerender({ noteData: { id: 2, content: next } });
    expect(json(editor())).toEqual(EMPTY);
    expect(onUpdate).not.toHaveBeenCalled();
  });

  it.each([
    { content: "not json", why: "text that is not JSON" },
    { content: stored(doc({ type: "table" })), why: "a node type outside the note's set" },
    { content: stored(doc({ type: "paragraph", content: [{ type: "text", text: "" }] })), why: "an empty text node" },
    { content: stored(doc({ type: "paragraph", content: [{ type: "text", text: "x", marks: [{ type: "underline" }] }] })), why: "an unknown mark" },
  ])("shows $why read-only, without a toolbar, and never hands it to a save", ({ content }) => {
    const { editor, onUpdate, onBlur, rerender } = mount({ noteData: { id: 1, content: stored(doc(paragraph("before"))) } });
    rerender({ noteData: { id: 2, content } });

    expect(json(editor())).toEqual(EMPTY);
    expect(editor().isEditable).toBe(false);
    expect(screen.queryByRole("button", { name: "Bold" })).toBeNull();
    act(() => {
      editor().view.dom.dispatchEvent(new FocusEvent("blur"));
      editor().commands.insertContent("typed anyway");
    });
    expect(onBlur).not.toHaveBeenCalled();
    expect(onUpdate).not.toHaveBeenCalled();

    // The next readable note is editable again.
    rerender({ noteData: { id: 3, content: "{}" } });
    expect(editor().isEditable).toBe(true);
  });

  it("leaves the editor's options and view alone when the view around it draws again", () => {
    const { editor, rerender } = mount({ noteData: { id: 1, content: stored(doc(paragraph("typed"))) } });
    const setOptions = vi.spyOn(editor(), "setOptions");
    const updateState = vi.spyOn(editor().view, "updateState");
    rerender({ noteData: { id: 1, content: stored(doc(paragraph("typed"))) } });
    rerender({ noteData: { id: 1, content: stored(doc(paragraph("typed!"))) } });
    expect(setOptions).not.toHaveBeenCalled();
    expect(updateState).not.toHaveBeenCalled();
  });

  it("keeps an editable editor's document when its own note comes back with new content", () => {
    const { editor, rerender } = mount({ noteData: { id: 1, content: stored(doc(paragraph("typed"))) } });
    rerender({ noteData: { id: 1, content: stored(doc(paragraph("saved copy"))) } });
    expect(json(editor())).toEqual(doc(paragraph("typed")));
  });

  const bold = (text: string) => ({ type: "text", text, marks: [{ type: "bold" }] });
  const list = (...items: string[]) => ({
    type: "bulletList",
    content: items.map((item) => ({ type: "listItem", content: [paragraph(item)] })),
  });
  it.each([
    { change: "a new text", from: doc(paragraph("one")), to: doc(paragraph("two")) },
    { change: "a letter typed at the end", from: doc(paragraph("kept"), paragraph("ab")), to: doc(paragraph("kept"), paragraph("abc")) },
    { change: "a letter taken out of a repeated run", from: doc(paragraph("kept"), paragraph("aaaa")), to: doc(paragraph("kept"), paragraph("aaa")) },
    { change: "a paragraph repeated", from: doc(paragraph("kept"), paragraph("x")), to: doc(paragraph("kept"), paragraph("x"), paragraph("x")) },
    { change: "a paragraph split", from: doc(paragraph("kept"), paragraph("abcd")), to: doc(paragraph("kept"), paragraph("ab"), paragraph("cd")) },
    { change: "a mark added", from: doc(paragraph("kept"), paragraph("word")), to: doc(paragraph("kept"), { type: "paragraph", content: [bold("word")] }) },
    { change: "a paragraph made a list", from: doc(paragraph("kept"), paragraph("milk")), to: doc(paragraph("kept"), list("milk", "eggs")) },
    { change: "everything removed", from: doc(paragraph("kept"), paragraph("gone")), to: EMPTY },
  ])("follows $change of its note when read-only, keeping what did not change on screen", ({ from, to }) => {
    const { editor, rerender, onUpdate, container } = mount({ editable: false, noteData: { id: 1, content: stored(from) } });
    const firstBlock = container.querySelector(".ProseMirror > *");
    rerender({ editable: false, noteData: { id: 1, content: stored(to) } });
    expect(json(editor())).toEqual(to);
    if (JSON.stringify(to.content[0]) === JSON.stringify(from.content[0])) {
      expect(container.querySelector(".ProseMirror > *")).toBe(firstBlock);
    }
    expect(onUpdate).not.toHaveBeenCalled();
    expect(editor().can().undo()).toBe(false);
  });

  it("shows newly stored content of its note that cannot be read as the empty document, read-only", () => {
    const { editor, rerender } = mount({ editable: false, noteData: { id: 1, content: stored(doc(paragraph("one"))) } });
    rerender({ editable: false, noteData: { id: 1, content: "not json" } });
    expect(json(editor())).toEqual(EMPTY);
    rerender({ editable: false, noteData: { id: 1, content: stored(doc(paragraph("readable again"))) } });
    expect(json(editor())).toEqual(doc(paragraph("readable again")));
  });
});

describe("history", () => {
  it("starts at the loaded document: undo never brings back the empty one or another note", () => {
    const { editor, rerender } = mount({ noteData: { id: 1, content: stored(doc(paragraph("first"))) } });
    rerender({ noteData: { id: 2, content: stored(doc(paragraph("second"))) } });
    act(() => {
      editor().commands.undo();
    });
    expect(json(editor())).toEqual(doc(paragraph("second")));

    act(() => {
      editor().commands.focus("end");
    });
    type(editor(), " more");
    act(() => {
      editor().commands.undo();
      editor().commands.undo();
    });
    expect(json(editor())).toEqual(doc(paragraph("second")));
  });
});

describe("typing", () => {
  it("calls back after each change the user makes, with the note it belongs to", () => {
    const { editor, onUpdate } = mount({ noteData: { id: 7, content: "{}" } });
    type(editor(), "ab");
    expect(onUpdate).toHaveBeenCalledTimes(2);
    expect(onUpdate.mock.calls[1][1]).toBe(7);
    expect(json(onUpdate.mock.calls[1][0])).toEqual(doc(paragraph("ab")));
  });

  it.each([
    { typed: "#### ", node: { type: "heading", attrs: { level: 4 } } },
    { typed: "[x] ", node: { type: "taskList", content: [{ type: "taskItem", attrs: { checked: true }, content: [{ type: "paragraph" }] }] } },
  ])("turns $typed at the start of a paragraph into its block", ({ typed, node }) => {
    const { editor } = mount({ noteData: { id: 1, content: "{}" } });
    type(editor(), typed);
    expect(json(editor()).content?.[0]).toEqual(node);
  });

  it("links a bare domain name when a space follows it, but not inside inline code", () => {
    const { editor } = mount({ noteData: { id: 1, content: "{}" } });
    type(editor(), "see example.com ");
    expect(json(editor()).content?.[0].content?.[1]).toEqual({
      type: "text",
      marks: [{ type: "link", attrs: { href: "http://example.com", target: "_blank", rel: "noopener noreferrer nofollow", class: null } }],
      text: "example.com",
    });

    const plain = mount({ noteData: { id: 2, content: "{}" } });
    act(() => {
      plain.editor().commands.toggleCode();
    });
    type(plain.editor(), "example.com ");
    const marks = (json(plain.editor()).content?.[0].content ?? []).flatMap((text) => text.marks ?? []);
    expect(marks.map((mark) => mark.type)).toEqual(["code"]);
  });
});

describe("keys", () => {
  it.each([
    { key: "Enter", modifiers: { ctrlKey: true }, why: "Ctrl+Enter, the capture window's send" },
    { key: "Enter", modifiers: { altKey: true }, why: "Alt+Enter" },
    { key: "Escape", modifiers: {}, why: "Escape" },
  ])("inserts nothing for $why, yet lets the window see the key", ({ key, modifiers }) => {
    const { editor } = mount({ noteData: { id: 1, content: stored(doc(paragraph("text"))) } });
    act(() => {
      editor().commands.focus("end");
    });
    const seenByWindow = vi.fn();
    document.addEventListener("keydown", seenByWindow);
    press(editor(), key, modifiers);
    document.removeEventListener("keydown", seenByWindow);

    expect(json(editor())).toEqual(doc(paragraph("text")));
    expect(seenByWindow).toHaveBeenCalledTimes(1);
  });

  it("keeps Shift+Enter's line break", () => {
    const { editor } = mount({ noteData: { id: 1, content: stored(doc(paragraph("a"))) } });
    act(() => {
      editor().commands.focus("end");
    });
    press(editor(), "Enter", { shiftKey: true });
    expect(json(editor())).toEqual(doc({ type: "paragraph", content: [{ type: "text", text: "a" }, { type: "hardBreak" }] }));
  });
});

describe("clipboard", () => {
  // The test page has no clipboard events; a paste is made without one.
  beforeEach(() => {
    vi.stubGlobal("ClipboardEvent", class extends Event {
      clipboardData = null;
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  it("copies as HTML and as text: two line feeds before every block after the first, one for a line break", () => {
    const { editor } = mount({
      noteData: {
        id: 1,
        content: stored(doc(
          { type: "heading", attrs: { level: 2 }, content: [{ type: "text", text: "Title" }] },
          { type: "paragraph", content: [{ type: "text", marks: [{ type: "bold" }], text: "one" }, { type: "hardBreak" }, { type: "text", text: "two" }] },
        )),
      },
    });
    act(() => {
      editor().commands.selectAll();
    });
    const { view } = editor();
    const { dom, text } = view.serializeForClipboard(view.state.selection.content());
    expect(text).toBe("Title\n\none\ntwo");
    expect(dom.innerHTML.replace(/ data-pm-slice="[^"]*"/, "")).toBe("<h2>Title</h2><p><strong>one</strong><br>two</p>");
  });

  it.each([
    { where: "a paragraph", start: doc(paragraph()), pasted: "first\n\n\nsecond", shows: doc(paragraph("first"), paragraph("second")) },
    {
      where: "a code block",
      start: doc({ type: "codeBlock", attrs: { language: null } }),
      pasted: "a\n\nb",
      shows: doc({ type: "codeBlock", attrs: { language: null }, content: [{ type: "text", text: "a\n\nb" }] }),
    },
  ])("pastes plain text into $where", ({ start, pasted, shows }) => {
    const { editor } = mount({ noteData: { id: 1, content: stored(start) } });
    act(() => {
      editor().commands.focus("start", { scrollIntoView: false });
      editor().view.pasteText(pasted);
    });
    expect(json(editor())).toEqual(shows);
  });

  it("turns a selection into a link when exactly one address is pasted over it", () => {
    const { editor } = mount({ noteData: { id: 1, content: stored(doc(paragraph("docs"))) } });
    act(() => {
      editor().commands.selectAll();
      editor().view.pasteText("https://example.com/guide");
    });
    expect(json(editor()).content?.[0].content).toEqual([
      {
        type: "text",
        marks: [{ type: "link", attrs: { href: "https://example.com/guide", target: "_blank", rel: "noopener noreferrer nofollow", class: null } }],
        text: "docs",
      },
    ]);
  });
});

describe("a paste of markup", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell("quick-capture");
  });

  function paste(editor: TiptapEditor, eventData: Record<string, string>) {
    const event = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", { value: { types: Object.keys(eventData), getData: (type: string) => eventData[type] ?? "" } });
    act(() => {
      editor.view.dom.dispatchEvent(event);
    });
    return event;
  }
  const clipboardCalls = () => shell.calls.filter((call) => call.cmd.startsWith("clipboard|")).map((call) => call.cmd);

  it("inserts the clipboard's own HTML at the cursor with the editor's parser", async () => {
    shell.clipboard.set("html", "<p>the <code>delete</code> keyword</p>");
    const { editor, onUpdate } = mount({ noteData: { id: 1, content: stored(doc(paragraph("see: "))) } });
    act(() => {
      editor().commands.focus("end", { scrollIntoView: false });
    });
    expect(paste(editor(), { "text/html": "<p>the <code>delete</code>keyword</p>" }).defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(onUpdate).toHaveBeenCalled());
    expect(json(editor())).toEqual(doc({ type: "paragraph", content: [{ type: "text", text: "see: the " }, { type: "text", marks: [{ type: "code" }], text: "delete" }, { type: "text", text: " keyword" }] }));
  });

  it("inserts what the event carried when the clipboard cannot be read", async () => {
    shell.handle("clipboard|has_html", () => {
      throw "Command clipboard|has_html not allowed by ACL";
    });
    const { editor, onUpdate } = mount({ noteData: { id: 1, content: "{}" } });
    act(() => {
      editor().commands.focus("start", { scrollIntoView: false });
    });
    paste(editor(), { "text/html": "<p>from the event</p>" });
    await vi.waitFor(() => expect(onUpdate).toHaveBeenCalled());
    expect(json(editor())).toEqual(doc(paragraph("from the event")));
  });

  it.each<{ where: string; start: unknown; eventData: Record<string, string>; shift?: boolean }>([
    { where: "plain text", start: doc(paragraph()), eventData: { "text/plain": "typed" } },
    { where: "markup into a code block", start: doc({ type: "codeBlock", attrs: { language: null } }), eventData: { "text/html": "<p>x</p>", "text/plain": "x" } },
    { where: "a paste as plain text (Shift held)", shift: true, start: doc(paragraph()), eventData: { "text/html": "<p><b>x</b></p>", "text/plain": "x" } },
  ])("leaves $where to the editor without reading the clipboard", ({ start, eventData, shift }) => {
    const { editor } = mount({ noteData: { id: 1, content: stored(start) } });
    act(() => {
      editor().commands.focus("start", { scrollIntoView: false });
    });
    if (shift) press(editor(), "Shift", { shiftKey: true });
    paste(editor(), eventData);
    expect(clipboardCalls()).toEqual([]);
  });
});

describe("links", () => {
  it("leaves a click on a link to the page's _blank handling: the editor opens nothing itself", () => {
    const link = { type: "link", attrs: { href: "https://example.com", target: "_blank", rel: "noopener noreferrer nofollow", class: null } };
    const { container } = mount({ noteData: { id: 1, content: stored(doc({ type: "paragraph", content: [{ type: "text", marks: [link], text: "site" }] })) } });
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    const seenByPage = vi.fn((event: MouseEvent) => event.defaultPrevented);
    window.addEventListener("click", seenByPage);
    const anchor = container.querySelector("a")!;
    expect(anchor.getAttribute("target")).toBe("_blank");
    fireEvent.click(anchor, { button: 0 });
    window.removeEventListener("click", seenByPage);

    expect(open).not.toHaveBeenCalled();
    expect(seenByPage).toHaveReturnedWith(false);
  });
});

describe("task items", () => {
  const tasks = stored(doc({ type: "taskList", content: [{ type: "taskItem", attrs: { checked: false }, content: [paragraph("milk")] }] }));

  it.each([
    { editable: true, checkedAfter: true },
    { editable: false, checkedAfter: false },
  ])("a click on a checkbox (editable: $editable) leaves it checked: $checkedAfter", ({ editable, checkedAfter }) => {
    const { editor, container } = mount({ editable, noteData: { id: 1, content: tasks } });
    const box = container.querySelector("input[type=checkbox]") as HTMLInputElement;
    act(() => {
      fireEvent.click(box);
    });
    expect(box.checked).toBe(checkedAfter);
    expect((json(editor()).content?.[0].content?.[0] as { attrs?: unknown }).attrs).toEqual({ checked: checkedAfter });
  });
});

describe("toolbar", () => {
  it("toggles its mark and shows it pressed where the selection has it", () => {
    const { editor } = mount({ noteData: { id: 1, content: stored(doc(paragraph("word"))) } });
    const bold = screen.getByRole("button", { name: "Bold" });
    act(() => {
      editor().commands.selectAll();
    });
    expect(bold.getAttribute("aria-pressed")).toBe("false");
    act(() => {
      fireEvent.click(bold);
    });
    expect(json(editor()).content?.[0].content?.[0].marks).toEqual([{ type: "bold" }]);
    expect(bold.getAttribute("aria-pressed")).toBe("true");
  });

  it("shows the state of the note opened next, not the one before", () => {
    const pressed = () =>
      Object.fromEntries(screen.getAllByRole("button").map((button) => [button.getAttribute("aria-label"), button.getAttribute("aria-pressed")]));
    const boldText = { type: "text", text: "strong", marks: [{ type: "bold" }] };
    const bulletList = doc({ type: "bulletList", content: [{ type: "listItem", content: [paragraph("item")] }] });
    const { rerender } = mount({ noteData: { id: 1, content: stored(doc({ type: "paragraph", content: [boldText] })) } });
    expect(pressed()).toMatchObject({ Bold: "true", "Bullet list": "false" });

    rerender({ noteData: { id: 2, content: stored(bulletList) } });
    expect(pressed()).toMatchObject({ Bold: "false", "Bullet list": "true" });
    rerender({ noteData: { id: 3, content: "{}" } });
    expect(pressed()).toMatchObject({ Bold: "false", "Bullet list": "false" });
  });

  it("lists the seven buttons in order and does nothing without an editor", () => {
    render(<EditorToolbar editor={null} />);
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((button) => button.getAttribute("aria-label"))).toEqual([
      "Bold", "Italic", "Strikethrough", "Numbered list", "Bullet list", "To do list", "Code",
    ]);
    for (const button of buttons) {
      expect(button.getAttribute("aria-pressed")).toBe("false");
      fireEvent.click(button);
    }
  });

  it("is left out when read-only or when hidden", () => {
    mount({ editable: false, noteData: { id: 1, content: "{}" } });
    mount({ hideToolbar: true, noteData: { id: 2, content: "{}" } });
    expect(screen.queryByRole("button", { name: "Bold" })).toBeNull();
  });
});

describe("text scale", () => {
  it.each([
    { size: undefined, className: "prose-base" },
    { size: "2xl", className: "prose-2xl" },
    { size: "sm", className: "prose-sm" },
  ])("$size sets the scale $className", ({ size, className }) => {
    const { container } = mount({ typographySize: size, noteData: { id: 1, content: "{}" } });
    expect(container.querySelector(".prose")?.classList.contains(className)).toBe(true);
  });
});
