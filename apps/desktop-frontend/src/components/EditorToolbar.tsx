import { cn } from "@jotspark/shared";
import type { ChainedCommands, Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import type { ComponentType } from "react";
import { Bold, Check, CodeBracket, type IconProps, Italic, ListBullet, NumberedList, StrikeThrough } from "./icons";

interface ToolbarButton {
  label: string;
  Icon: ComponentType<IconProps>;
  // The mark or list type the button toggles and shows as active.
  type: string;
  toggle: (chain: ChainedCommands) => ChainedCommands;
}

const BUTTONS: ToolbarButton[] = [
  { label: "Bold", Icon: Bold, type: "bold", toggle: (chain) => chain.toggleBold() },
  { label: "Italic", Icon: Italic, type: "italic", toggle: (chain) => chain.toggleItalic() },
  { label: "Strikethrough", Icon: StrikeThrough, type: "strike", toggle: (chain) => chain.toggleStrike() },
  { label: "Numbered list", Icon: NumberedList, type: "orderedList", toggle: (chain) => chain.toggleOrderedList() },
  { label: "Bullet list", Icon: ListBullet, type: "bulletList", toggle: (chain) => chain.toggleBulletList() },
  { label: "To do list", Icon: Check, type: "taskList", toggle: (chain) => chain.toggleTaskList() },
  { label: "Code", Icon: CodeBracket, type: "code", toggle: (chain) => chain.toggleCode() },
];

// The formatting buttons under the editing area. Without an editor every button does nothing and
// none is active. The active states follow every change of document or selection.
export function EditorToolbar({ editor }: { editor: Editor | null | undefined }) {
  const active = useEditorState({
    editor: editor ?? null,
    selector: ({ editor: current }) => BUTTONS.map(({ type }) => current?.isActive(type) ?? false),
  }) ?? BUTTONS.map(() => false);

  return (
    <div className="sticky bottom-0 flex gap-1 bg-primary/10 p-1">
      {BUTTONS.map(({ label, Icon, toggle }, index) => (
        <button
          key={label}
          type="button"
          aria-label={label}
          aria-pressed={active[index]}
          className={cn("btn btn-square btn-ghost btn-xs", active[index] && "btn-active bg-gray-200 dark:bg-gray-700")}
          // The editing area keeps its selection: the click gives it the focus back first.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => {
            if (editor) toggle(editor.chain().focus()).run();
          }}
        >
          <Icon className={cn("size-4", index === 0 ? "text-base-content" : "text-gray-700 dark:text-gray-300")} />
        </button>
      ))}
    </div>
  );
}
