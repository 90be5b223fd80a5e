// Real pointer clicks on elements of a page, at their place on the screen.
import { run } from './processes.js';
import { windowGeometry } from './x11.js';
import { waitFor } from './wait.js';

// Clicks the middle of the element that `expression` (evaluated in the page) returns, in the page
// of window `windowId`, with that window raised and focused first (another may lie over it). The
// element is scrolled into view, and clicked once it stays in place between two looks (the page may
// still be laying itself out).
export async function clickOn(session, page, windowId, expression) {
  const xdotool = (args) => run('xdotool', args, { env: session.env });
  await xdotool(['windowactivate', '--sync', String(windowId)]);
  let previous = null;
  const box = await waitFor(async () => {
    const seen = await page.evaluate(`JSON.stringify((() => {
      const element = ${expression};
      if (!element) return null;
      element.scrollIntoView({ block: 'center' });
      const box = element.getBoundingClientRect();
      return box.width > 0 ? box : null;
    })())`);
    const steady = seen !== 'null' && seen === previous;
    previous = seen;
    return steady && JSON.parse(seen);
  }, { intervalMs: 100, what: `an element ${expression} in place` });
  const origin = await windowGeometry(session, windowId);
  const x = Math.round(origin.x + box.x + box.width / 2);
  const y = Math.round(origin.y + box.y + Math.min(box.height / 2, 12));
  // No --sync: it would wait for ever when the pointer is already there (a second click on one
  // control). The X server handles the move before the click either way.
  await xdotool(['mousemove', String(x), String(y), 'click', '1']);
}

// The expression for the first element `selector` names that has a size (the page may keep hidden
// copies of a control).
export const shown = (selector) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.getBoundingClientRect().width > 0)`;
