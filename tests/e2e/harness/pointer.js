// Real pointer clicks on elements of a page, at their place on the screen.
import { run } from './processes.js';
import { windowGeometry } from './x11.js';
import { waitFor } from './wait.js';

// How often a click that the page did not see land on its element is made again.
const ATTEMPTS = 3;
// How long a click may take to reach the page before it counts as lost.
const ARRIVAL_MS = 20000;

// The element's box once the point that will be clicked lies on the element itself (nothing of
// the page covers it) and the box stays in place between two looks (the page may still be laying
// itself out). The page then records where the next press and the next click land, in
// `window.__jotsparkPress`.
async function steadyTarget(page, expression) {
  let previous = null;
  return waitFor(async () => {
    const seen = await page.evaluate(`JSON.stringify((() => {
      const element = ${expression};
      if (!element) return null;
      element.scrollIntoView({ block: 'center' });
      const box = element.getBoundingClientRect();
      if (box.width === 0) return null;
      const point = { x: box.x + box.width / 2, y: box.y + Math.min(box.height / 2, 12) };
      const top = document.elementFromPoint(point.x, point.y);
      if (!top || !(element === top || element.contains(top))) return null;
      return { x: box.x, y: box.y, width: box.width, height: box.height, point };
    })())`);
    const steady = seen !== 'null' && seen === previous;
    previous = seen;
    if (!steady) return false;
    await page.evaluate(`(() => {
      const element = ${expression};
      const describe = (target) => target.tagName + (target.className ? '.' + String(target.className).split(' ').join('.') : '');
      const press = { pressed: null, hit: null, what: null };
      window.__jotsparkPress = press;
      window.addEventListener('mousedown', (event) => { press.pressed = describe(event.target); }, { capture: true, once: true });
      window.addEventListener('click', (event) => {
        press.hit = element === event.target || element.contains(event.target);
        press.what = describe(event.target);
      }, { capture: true, once: true });
    })()`);
    return JSON.parse(seen);
  }, { intervalMs: 100, what: `an element ${expression} in place` });
}

// Clicks the element that `expression` (evaluated in the page) returns, in the page of window
// `windowId`, with that window raised and focused first (another may lie over it), and resolves
// once the page has seen the click land on it: a control acts on the click, not on the press.
// On a loaded machine a click can be lost on its way, land beside a control that moved, or make
// no click at all (the release came where the press did not, or the element was drawn anew in
// between): a click the page saw elsewhere, or none within ARRIVAL_MS, is made again; one that
// landed is never repeated.
export async function clickOn(session, page, windowId, expression) {
  const xdotool = (args) => run('xdotool', args, { env: session.env });
  const misses = [];
  for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
    await xdotool(['windowactivate', '--sync', String(windowId)]);
    const { point } = await steadyTarget(page, expression);
    const origin = await windowGeometry(session, windowId);
    const x = Math.round(origin.x + point.x);
    const y = Math.round(origin.y + point.y);
    // No --sync: it would wait for ever when the pointer is already there (a second click on one
    // control). The X server handles the move before the click either way.
    await xdotool(['mousemove', String(x), String(y), 'click', '1']);
    let press;
    try {
      press = await waitFor(async () => {
        const seen = JSON.parse(await page.evaluate('JSON.stringify(window.__jotsparkPress)'));
        return seen?.hit !== null && seen;
      }, { timeoutMs: ARRIVAL_MS, what: 'the click to reach the page' });
    } catch {
      const seen = await page.evaluate('JSON.stringify(window.__jotsparkPress)').catch(() => 'null');
      const pressed = JSON.parse(seen)?.pressed;
      misses.push(`a click at ${x},${y} ${pressed ? `pressed on ${pressed} but made no click` : 'never reached the page'}`);
      continue;
    }
    if (press.hit) return;
    misses.push(`a click at ${x},${y} landed on ${press.what}`);
  }
  throw new Error(`no click reached ${expression}: ${misses.join('; ')}`);
}

// The expression for the first element `selector` names that has a size (the page may keep hidden
// copies of a control).
export const shown = (selector) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.getBoundingClientRect().width > 0)`;
