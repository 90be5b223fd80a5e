// The declared window "main" as the user first sees it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './harness/session.js';
import { startJotspark, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, listPages, PageInspector } from './harness/inspector.js';
import { activeWindow, focusedWindow, windowGeometry, windowState, windowTitle } from './harness/x11.js';
import { waitFor } from './harness/wait.js';

test('"main" opens visible and focused at 800 x 600, titled "Jotspark", with the front end from the asset table', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { env: inspector.env });

  const id = await waitForWindow(session, program, 'Jotspark');
  assert.equal(await windowTitle(session, id), 'Jotspark');
  const geometry = await windowGeometry(session, id);
  assert.deepEqual([geometry.width, geometry.height, geometry.mapState], [800, 600, 'IsViewable']);
  assert.ok(!(await windowState(session, id)).includes('_NET_WM_STATE_HIDDEN'), 'not minimised');
  await waitFor(async () => (await activeWindow(session)) === id && (await focusedWindow(session)) === id, {
    what: '"main" to hold the focus',
  });

  // A web view is listed at once; its document's address and title follow as the page loads.
  let pages = [];
  await waitFor(async () => {
    pages = await listPages(inspector.port);
    return pages.length > 0 && pages.every((p) => p.url !== 'about:blank' && p.title);
  }, { what: 'the inspector to list the loaded page' }).catch(() => {}); // the listing below shows what came
  // The document is the asset table's index.html, loaded from the bare app-page origin (the
  // inspector lists the loaded document's address, which the router's history changes leave alone) ...
  assert.deepEqual(pages.map(({ title, url }) => ({ title, url })), [{ title: 'DesktopFrontend', url: 'app://localhost' }]);
  const page = await PageInspector.connect(inspector.port, pages[0].socketPath);
  t.after(() => page.close());
  // ... and its bundle, also served from the table, has run and rendered into the root element.
  await waitFor(() => page.evaluate('document.getElementById("root").childElementCount > 0'), {
    what: 'the bundle to render',
  });
  assert.equal(await page.evaluate('location.origin'), 'app://localhost');
  assert.equal(program.running, true);
});
