// Key presses into a page that count once the page has seen them, as clickOn (pointer.js) does
// for clicks.
import { run } from './processes.js';
import { waitFor } from './wait.js';

// How often a key press that never reached the page is made again.
const ATTEMPTS = 3;
// How long a key press may take to reach the page before it counts as lost.
const ARRIVAL_MS = 20000;

// Records, in `window.__jotsparkKey`, the next key-down the page sees of a key other than a
// modifier, with the modifiers held and where the keyboard focus was.
const RECORD_NEXT_KEY = `(() => {
  window.__jotsparkKey = null;
  const record = (event) => {
    if (['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return;
    window.removeEventListener('keydown', record, { capture: true });
    const target = event.target;
    window.__jotsparkKey = {
      key: event.key, ctrl: event.ctrlKey, shift: event.shiftKey, alt: event.altKey,
      target: target.getAttribute?.('aria-label') ?? (target.className || target.tagName),
    };
  };
  window.addEventListener('keydown', record, { capture: true });
  return true;
})()`;

// Presses `keys` (xdotool's form, e.g. "ctrl+Return") into the page of window `windowId` once that
// window is active and its page has the keyboard focus, and resolves with what the page saw of
// the key once it has seen it. A press that never reached the page within ARRIVAL_MS is made
// again; one that arrived is never repeated, so a shortcut acts once.
export async function pressKeysInto(session, page, windowId, keys) {
  const xdotool = (args) => run('xdotool', args, { env: session.env });
  for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
    await xdotool(['windowactivate', '--sync', String(windowId)]);
    await waitFor(() => page.evaluate('document.hasFocus()'), { what: `the keyboard focus in the page before ${keys}` });
    await page.evaluate(RECORD_NEXT_KEY);
    await xdotool(['key', keys]);
    try {
      return await waitFor(async () => JSON.parse(await page.evaluate('JSON.stringify(window.__jotsparkKey)')), {
        timeoutMs: ARRIVAL_MS,
        what: `${keys} to reach the page`,
      });
    } catch {
      // Lost on its way: pressed again.
    }
  }
  throw new Error(`${keys} never reached the page in ${ATTEMPTS} presses`);
}
