// The system-wide shortcuts this page holds, one registration per shortcut of the program. Every
// step that asks the facility runs after the one before, whichever shortcut it is for, so the two
// shortcuts never interleave their steps on one combination. While a key recorder listens the
// shortcuts are suspended: their keys are let go, so that the recorder gets the presses of the
// program's own combinations and no press brings anything up.
import { reportError } from "../errorReporting";
import { isShortcutRegistered, registerShortcut, type ShortcutHandler, unregisterShortcut } from "./globalShortcut";
import { hotkeyProblem, hotkeyToAccelerator } from "./keyCombination";

// Why a combination could not be put in force, and whether the one before still is.
export interface HotkeyRefusal {
  hotkey: string;
  reason: string;
  previousActive: boolean;
}

export interface ShortcutRegistration {
  // Receives the shortcut's events; the one given last is used from the next registration on.
  handler: ShortcutHandler;
  // Told when a registration made again after a suspension is refused.
  onRefusal?: (refusal: HotkeyRefusal) => void;
}

interface Held {
  // The accelerator of the last successful registration; empty for none.
  current: string;
  // The handler `current` was registered with.
  registeredWith?: ShortcutHandler;
  // A combination that came while the shortcuts were suspended, put in force when they resume,
  // and who waits to hear how that went.
  deferred?: { hotkey: string; waiting: Array<(refusal: HotkeyRefusal | undefined) => void> };
}

const held = new Map<ShortcutRegistration, Held>();
// Which registration each accelerator belongs to, so that one shortcut never removes the other's
// registration of the same accelerator.
const owners = new Map<string, ShortcutRegistration>();
let suspensions = 0;
let queue: Promise<unknown> = Promise.resolve();

function enqueue<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step);
  queue = run.catch(reportError);
  return run;
}

function stateOf(registration: ShortcutRegistration): Held {
  let state = held.get(registration);
  if (!state) held.set(registration, (state = { current: "" }));
  return state;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const owns = (registration: ShortcutRegistration, accelerator: string) =>
  accelerator !== "" && owners.get(accelerator) === registration;

async function letGo(registration: ShortcutRegistration, accelerator: string): Promise<void> {
  if (!owns(registration, accelerator)) return;
  if (await isShortcutRegistered(accelerator)) await unregisterShortcut(accelerator);
}

async function isInForce(registration: ShortcutRegistration, accelerator: string): Promise<boolean> {
  return owns(registration, accelerator) && !suspensions && (await isShortcutRegistered(accelerator).catch(() => false));
}

// Registers `accelerator` for `registration`, replacing a registration of it left by an earlier
// page of this window or held by the other shortcut (bound to a handler that is not this one).
async function grab(registration: ShortcutRegistration, accelerator: string): Promise<void> {
  if (await isShortcutRegistered(accelerator)) await unregisterShortcut(accelerator);
  await registerShortcut(accelerator, registration.handler);
  owners.set(accelerator, registration);
  stateOf(registration).registeredWith = registration.handler;
}

async function putInForce(registration: ShortcutRegistration, hotkey: string): Promise<HotkeyRefusal | undefined> {
  const state = stateOf(registration);
  if (hotkey === "") {
    const previous = state.current;
    state.current = "";
    await letGo(registration, previous);
    if (owners.get(previous) === registration) owners.delete(previous);
    return undefined;
  }
  const problem = hotkeyProblem(hotkey);
  if (problem) return { hotkey, reason: problem, previousActive: await isInForce(registration, state.current) };
  const accelerator = hotkeyToAccelerator(hotkey);
  const unchanged =
    accelerator === state.current &&
    state.registeredWith === registration.handler &&
    (await isInForce(registration, accelerator));
  if (unchanged) return undefined;
  try {
    await grab(registration, accelerator);
  } catch (error) {
    reportError(error);
    const previousActive = state.current !== accelerator && (await isInForce(registration, state.current));
    return { hotkey, reason: errorText(error), previousActive };
  }
  const previous = state.current;
  state.current = accelerator;
  if (previous && previous !== accelerator) await letGo(registration, previous).catch(reportError);
  return undefined;
}

// Puts the stored or recorded combination `hotkey` in force for `registration`; the empty text
// removes its shortcut. Resolves with why the combination was refused, if it was; the earlier
// one then stays as it was.
// While the shortcuts are suspended a new combination waits for their return.
export async function applyHotkey(registration: ShortcutRegistration, hotkey: string): Promise<HotkeyRefusal | undefined> {
  const outcome = await enqueue(async () => {
    if (!suspensions || hotkey === "" || hotkeyProblem(hotkey)) return { refusal: await putInForce(registration, hotkey) };
    const state = stateOf(registration);
    if (hotkeyToAccelerator(hotkey) === state.current && !state.deferred) return { refusal: undefined };
    const waiting = state.deferred?.waiting ?? [];
    state.deferred = { hotkey, waiting };
    return { later: new Promise<HotkeyRefusal | undefined>((resolve) => waiting.push(resolve)) };
  });
  return "later" in outcome ? outcome.later : outcome.refusal;
}

// Removes the shortcut of a registration whose view goes away.
export function dropRegistration(registration: ShortcutRegistration): Promise<void> {
  return enqueue(async () => {
    const waiting = stateOf(registration).deferred?.waiting ?? [];
    await putInForce(registration, "");
    held.delete(registration);
    for (const settle of waiting) settle({ hotkey: "", reason: "the settings were closed first", previousActive: false });
  });
}

async function suspendAll(): Promise<void> {
  if (!suspensions) return;
  for (const [registration, state] of held) await letGo(registration, state.current).catch(reportError);
}

async function resumeAll(): Promise<void> {
  if (suspensions) return;
  for (const [registration, state] of held) {
    const wanted = state.deferred;
    state.deferred = undefined;
    if (wanted) {
      const refusal = await putInForce(registration, wanted.hotkey);
      for (const settle of wanted.waiting) settle(refusal);
    } else if (owns(registration, state.current) && !(await isShortcutRegistered(state.current).catch(() => true))) {
      try {
        await grab(registration, state.current);
      } catch (error) {
        reportError(error);
        const hotkey = state.current;
        state.current = "";
        registration.onRefusal?.({ hotkey, reason: errorText(error), previousActive: false });
      }
    }
  }
}

// Lets every shortcut of this page go until the returned release is called (once; later calls
// do nothing). Suspensions nest: the shortcuts come back when the last one is released.
export function suspendShortcuts(): () => void {
  suspensions += 1;
  if (suspensions === 1) void enqueue(suspendAll);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    suspensions -= 1;
    if (suspensions === 0) void enqueue(resumeAll);
  };
}
