// What a user copies in a real browser: Chromium opens a page in the session and copies all of it
// with Ctrl+A, Ctrl+C, as the user does. It stays open, holding the clipboard, until the session ends.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { clipboardTypes } from './clipboard.js';
import { run } from './processes.js';
import { waitFor } from './wait.js';

const xdotool = (session, args) => run('xdotool', args, { env: session.env });

export async function copyInChromium(session, title, body) {
  const page = path.join(session.folders.root, 'copied-page.html');
  await writeFile(page, `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`);
  const browser = session.spawn('/usr/bin/chromium', [
    '--no-sandbox', '--no-first-run', '--disable-gpu', '--ozone-platform=x11', '--password-store=basic',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${path.join(session.folders.root, 'chromium')}`, `file://${page}`,
  ]);
  // The window is named after the page once the page has loaded.
  const id = await waitFor(async () => {
    if (!browser.running) throw new Error(`chromium ended: ${browser.stderr.trim().slice(-500)}`);
    const found = await xdotool(session, ['search', '--onlyvisible', '--name', `^${title}`]).catch(() => '');
    return found.trim().split('\n').filter(Boolean).map(Number)[0];
  }, { timeoutMs: 60000, what: 'the page in Chromium' });
  await waitFor(async () => {
    await xdotool(session, ['windowactivate', '--sync', String(id)]);
    await xdotool(session, ['key', '--clearmodifiers', 'ctrl+a', 'ctrl+c']);
    return (await clipboardTypes(session)).includes('text/html');
  }, { timeoutMs: 30000, what: 'Chromium to put the page on the clipboard' });
  return browser;
}
