// Browser harness: serves the built front end on a loopback port and opens its windows as pages
// of one Chromium context, each with the fake shell's bridge object injected, so that windows
// created, closed and talked to through the bridge behave as they do in the program.
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { FakeShell, makePageBridge } from "./fakeShell.mjs";

export const DIST = fileURLToPath(new URL("../../../../dist/apps/desktop-frontend", import.meta.url));

const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

const CONTENT_TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".json": "application/json",
  ".map": "application/json",
  ".webmanifest": "application/manifest+json",
};

/** Whether the front end has been built (./dev build or npx vite build). */
function distBuilt() {
  return existsSync(join(DIST, "index.html"));
}

/** Serves `root` on 127.0.0.1; every path that names no file gets index.html, as in the program. */
export async function serveDist(root = DIST) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname);
    let file = normalize(join(root, path));
    if (!file.startsWith(root) || !(await stat(file).then((s) => s.isFile(), () => false))) {
      file = join(root, "index.html");
    }
    // A page may still ask while its test removes the folder: that request gets a 404, not an
    // unhandled failure of the whole test run.
    const body = await readFile(file).catch(() => undefined);
    if (body === undefined) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/**
 * Starts the browser with the window "main" open at "/". Windows that pages create through the
 * bridge open as further pages. Options: `dist`, the built front end to serve; `initScript`, a
 * script every page runs before its own; `userAgent`, the browser's. Call `close()` at the end of
 * the test.
 */
export async function startApp({ dist = DIST, initScript, userAgent } = {}) {
  const home = await mkdtemp(join(tmpdir(), "jotspark-e2e-"));
  const server = await serveDist(dist);
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_CACHE_HOME: join(home, ".cache"),
      XDG_DATA_HOME: join(home, ".local/share"),
    },
  });
  const context = await browser.newContext(userAgent ? { userAgent } : {});
  if (initScript) await context.addInitScript(initScript);
  /** @type {Map<string, import("playwright-core").Page>} */
  const pages = new Map();
  /** @type {Map<import("playwright-core").Page, string>} */
  const labels = new Map();
  /** @type {Map<string, (page: import("playwright-core").Page) => void>} */
  const waiting = new Map();

  async function openPage(label, path) {
    const page = await context.newPage();
    labels.set(page, label);
    page.on("close", () => {
      shell.detach(label);
      if (pages.get(label) === page) pages.delete(label);
    });
    // A window made transparent is see-through, as on a screen with a compositor.
    const seeThrough = shell.windows.get(label)?.transparent === true;
    const bridge = `(${makePageBridge})(${JSON.stringify(label)}, (cmd, args) => window.__jotsparkShell(cmd, args), ${seeThrough})`;
    await page.addInitScript(`Object.defineProperty(window, "__JOTSPARK_BRIDGE__", { value: ${bridge} });`);
    shell.attach(
      label,
      (delivered) => {
        page
          .evaluate((event) => window.__JOTSPARK_BRIDGE__.dispatchEvent(event), delivered)
          .catch(() => undefined);
      },
      (delivered) => {
        page
          .evaluate((message) => window.__JOTSPARK_BRIDGE__.dispatchChannelMessage(message), delivered)
          .catch(() => undefined);
      },
    );
    pages.set(label, page);
    await page.goto(new URL(path, server.origin).href);
    waiting.get(label)?.(page);
    waiting.delete(label);
    return page;
  }

  // A window the page asked for while the test was ending (the settings view creates the hidden
  // capture window, say) may still be opening when the browser closes; that is no failure.
  let closing = false;
  const shell = new FakeShell({
    windows: ["main"],
    openWindow: (label, options) =>
      void openPage(label, options.url).catch((error) => {
        if (!closing) throw error;
      }),
    closeWindow: (label) => pages.get(label)?.close(),
  });
  await context.exposeBinding("__jotsparkShell", ({ page }, cmd, args) => shell.call(labels.get(page), cmd, args));
  await openPage("main", "/");

  return {
    shell,
    origin: server.origin,
    context,
    /** The page of window `label`, once it has loaded. */
    window(label) {
      const page = pages.get(label);
      if (page) return Promise.resolve(page);
      return new Promise((resolve) => waiting.set(label, resolve));
    },
    async close() {
      closing = true;
      await browser.close();
      await server.close();
      await rm(home, { recursive: true, force: true });
    },
  };
}

/**
 * Starts the app for test `t` (with startApp's options) and closes it when `t` ends. Without a
 * build of the default front end, skips `t` and returns undefined instead.
 */
export async function startAppForTest(t, options = {}) {
  if (!options.dist && !distBuilt()) {
    t.skip(`no build in ${DIST} (run ./dev build first)`);
    return undefined;
  }
  const app = await startApp(options);
  t.after(() => app.close());
  return app;
}
