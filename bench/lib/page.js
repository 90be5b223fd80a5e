// Work inside the program's pages through the web view's inspector.
import { listPages, PageInspector } from '../../tests/e2e/harness/inspector.js';
import { waitFor } from '../../tests/e2e/harness/wait.js';

// Generous: a loaded machine is slow, and a benchmark's set-up must not fail for it.
export const TIMEOUT_MS = 60000;
// An evaluation not answered by then is taken as lost and sent again.
export const ANSWER_MS = 5000;

// `promise`, or a failure saying `what` was not done within `timeoutMs`; `onLate` is told when the
// time ran out, to tidy up what the promise may still bring.
function settleWithin(promise, timeoutMs, what, onLate = () => undefined) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      onLate();
      reject(new Error(`${what} within ${timeoutMs} ms`));
    }, timeoutMs);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Evaluates `expression` in the page, failing after `timeoutMs`: a page that is loading anew may
// never answer an evaluation sent while it went.
export const evaluateWithin = (page, expression, timeoutMs) =>
  settleWithin(page.evaluate(expression), timeoutMs, 'no answer');

// Waits until `expression` holds in the page; the failure tells where the page is and what it shows.
export async function waitInPage(page, expression, what) {
  try {
    return await waitFor(() => evaluateWithin(page, expression, ANSWER_MS), { timeoutMs: TIMEOUT_MS, what });
  } catch (error) {
    const shown = await page.evaluate('location.href + ": " + document.body.innerText.slice(0, 300)').catch(() => '?');
    throw new Error(`${error.message} (the page: ${shown})`);
  }
}

// A connection to `socketPath`, failing after ANSWER_MS: a page going away as it loads anew
// may take the connection and never announce itself on it.
function connectWithin(port, socketPath) {
  const connecting = PageInspector.connect(port, socketPath);
  return settleWithin(connecting, ANSWER_MS, `no connection to ${socketPath}`, () => {
    connecting.then((page) => page.close(), () => undefined);
  });
}

// A connection to the first page whose address matches `pattern`. The inspector lists a page by
// the address it was loaded at.
export async function pageAt(inspector, pattern) {
  let listed = [];
  return waitFor(async () => {
    listed = await listPages(inspector.port);
    const found = listed.find((page) => pattern.test(page.url));
    return found && connectWithin(inspector.port, found.socketPath);
  }, { timeoutMs: TIMEOUT_MS, what: `a page at ${pattern}` }).catch((error) => {
    throw new Error(`${error.message} (listed: ${listed.map((page) => page.url).join(', ')})`);
  });
}
