import { Fragment, type KeyboardEvent, type MouseEvent, useId, useRef, useState } from "react";
import { MAX_HOTKEY_KEYS } from "../lib/hotkeys/keyCombination";

export interface HotkeyInputProps {
  label: string;
  // Read once, when the recorder is created.
  initialHotkey?: string[];
  // Called with the recorded names each time the field loses the focus, changed or not.
  onSave: (keys: string[]) => void;
  // Told when the field starts listening for keys (it has the focus) and when it stops, before
  // `onSave`.
  onListeningChange?: (listening: boolean) => void;
  // Shown under the field: why the recorded combination is not in force.
  problem?: string;
}

const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", "Meta"]);

// The name a key is recorded under: modifiers by their value, other keys by their physical code
// ("KeyK" → "K", "Digit1" → "1", "ArrowUp" as it is), so the layout does not change the shortcut.
export function recordedKeyName(event: Pick<KeyboardEvent, "key" | "code">): string {
  if (MODIFIER_KEYS.has(event.key)) return event.key;
  if (!event.code) return event.key;
  if (event.code.startsWith("Key")) return event.code.slice(3);
  if (event.code.startsWith("Digit")) return event.code.slice(5);
  return event.code;
}

// A mouse press on a button would take the focus from the field before the button acts.
function swallow(event: MouseEvent) {
  event.preventDefault();
  event.stopPropagation();
}

export function HotkeyInput({ label, initialHotkey, onSave, onListeningChange, problem }: HotkeyInputProps) {
  const [keys, setKeys] = useState<string[]>(() => initialHotkey ?? []);
  const [listening, setListeningState] = useState(false);
  // Read by the key handler, which may run before the focus change has re-rendered.
  const isListening = useRef(false);
  const setListening = (value: boolean) => {
    isListening.current = value;
    setListeningState(value);
    onListeningChange?.(value);
  };
  const field = useRef<HTMLInputElement>(null);
  const fieldId = useId();
  // The list as of the latest key, for the save at blur (state may not have re-rendered yet).
  const latest = useRef(keys);
  const update = (next: string[]) => {
    latest.current = next;
    setKeys(next);
  };

  const onKeyDownCapture = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!isListening.current) return;
    event.preventDefault();
    if (event.key === "Escape" || event.key === "Enter") {
      field.current?.blur();
      return;
    }
    if (event.key === "Backspace" || event.key === "Delete") {
      update([]);
      return;
    }
    if (event.repeat) return;
    const name = recordedKeyName(event);
    const current = latest.current;
    update(current.length < MAX_HOTKEY_KEYS ? [...current, name] : [...current.slice(0, MAX_HOTKEY_KEYS - 1), name]);
  };

  const onBlur = () => {
    setListening(false);
    onSave(latest.current);
  };

  return (
    <div className="flex flex-col gap-1">
      <label className="text-sm font-medium" htmlFor={fieldId}>
        {label}
        {listening && <span className="ml-2 font-normal opacity-70">(press up to 3 keys)</span>}
      </label>
      <div className="relative w-full max-w-[20rem]">
        <input
          id={fieldId}
          ref={field}
          type="text"
          readOnly
          value=""
          className="input input-bordered w-full caret-transparent"
          onFocus={() => setListening(true)}
          onBlur={onBlur}
          onKeyDownCapture={onKeyDownCapture}
        />
        <div className="pointer-events-none absolute inset-y-0 left-3 flex items-center gap-1 text-sm">
          {keys.length === 0 ? (
            <span className="opacity-50">Press a key combination to register</span>
          ) : (
            keys.map((key, index) => (
              <Fragment key={index}>
                {index > 0 && <span>+</span>}
                <kbd className="kbd kbd-sm">{key}</kbd>
              </Fragment>
            ))
          )}
        </div>
        {listening && keys.length > 0 && (
          <div className="absolute inset-y-0 right-2 flex items-center gap-1">
            <button
              type="button"
              className="btn btn-ghost btn-xs"
              onMouseDown={swallow}
              onClick={() => {
                update([]);
                field.current?.focus();
              }}
            >
              Clear
            </button>
            <button
              type="button"
              className="btn btn-primary btn-xs"
              onMouseDown={swallow}
              onClick={() => field.current?.blur()}
            >
              Save
            </button>
          </div>
        )}
      </div>
      {problem && (
        <p className="text-sm text-error" role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}
