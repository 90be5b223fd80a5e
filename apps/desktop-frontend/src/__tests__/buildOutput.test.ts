// @vitest-environment node
// Checks the built front end that the program packs into its asset table: the document, the web
// app manifest and the service worker. Needs a build (./dev build, or npx vite build).
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { describe, expect, it } from "vitest";

const repoRoot = fileURLToPath(new URL("../../../..", import.meta.url));
const dist = join(repoRoot, "dist/apps/desktop-frontend");
const built = existsSync(join(dist, "index.html"));
if (!built) console.warn(`skipping the build-output checks: no build in ${dist} (run ./dev build first)`);

const read = (name: string) => readFileSync(join(dist, name));
const text = (name: string) => read(name).toString("utf-8");
const md5 = (name: string) => createHash("md5").update(read(name)).digest("hex");

function files(): string[] {
  return readdirSync(dist, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name).slice(dist.length + 1))
    .sort();
}

function single(pattern: RegExp): string {
  const found = files().filter((name) => pattern.test(name));
  expect(found, `one file matching ${pattern}`).toHaveLength(1);
  return found[0];
}

describe.skipIf(!built)("built front end", () => {
  const hash = "[A-Za-z0-9_-]{8}";
  const bundle = () => single(new RegExp(`^assets/index-${hash}\\.js$`));
  const stylesheet = () => single(new RegExp(`^assets/index-${hash}\\.css$`));
  const workerRuntime = () => single(new RegExp(`^workbox-[0-9a-f]{8}\\.js$`));
  // The chunks the page loads when it needs them (views, libraries started after the first view).
  const chunks = () => files().filter((name) => new RegExp(`^assets/(?!index-)[\\w-]+-${hash}\\.js$`).test(name));
  // The sources a script was built from, as paths under the repository.
  const sourcesOf = (script: string) =>
    (JSON.parse(text(`${script}.map`)) as { sources: string[] }).sources.map((source) =>
      relative(repoRoot, resolve(dirname(join(dist, script)), source)),
    );

  it("holds exactly the document, icon, manifest, scripts, stylesheet and their source maps", () => {
    const scripts = [bundle(), workerRuntime(), "sw.js", ...chunks()];
    const expected = [
      "128x128.png",
      "index.html",
      "manifest.webmanifest",
      "registerSW.js",
      stylesheet(),
      ...scripts,
      ...scripts.map((script) => `${script}.map`),
    ].sort();
    expect(files()).toEqual(expected);
    for (const script of scripts) {
      expect(text(script).trimEnd().endsWith(`//# sourceMappingURL=${script.split("/").pop()}.map`), script).toBe(true);
    }
  });

  // What the sign-in view waits for: the page's own script. The other views, the editor, the
  // usage-analytics client and the session recorder come in chunks loaded later, each of them.
  it.each([
    ["the settings view", "apps/desktop-frontend/src/views/Settings.tsx"],
    ["the capture views", "apps/desktop-frontend/src/views/QuickCaptureEdit.tsx"],
    ["the pinned note", "apps/desktop-frontend/src/views/PinnedNote.tsx"],
    ["the editor", "node_modules/@tiptap/core/"],
    ["the usage-analytics client", "node_modules/posthog-js/"],
    ["the session recorder", "node_modules/@sentry/replay/"],
  ])("leaves %s out of the page's own script and ships it as a chunk", (_what, source) => {
    const holds = (script: string) => sourcesOf(script).some((name) => name.startsWith(source));
    expect(holds(bundle())).toBe(false);
    expect(chunks().filter(holds)).not.toEqual([]);
  });

  it("ships the application's 128x128 icon", () => {
    const icon = fileURLToPath(new URL("../../../../icons/128x128.png", import.meta.url));
    expect(read("128x128.png").equals(readFileSync(icon))).toBe(true);
  });

  it("frames the page in the exact document", () => {
    expect(text("index.html")).toBe(
      [
        "<!doctype html>",
        '<html lang="en" style="background: none">',
        "\t<head>",
        '\t\t<meta charset="utf-8" />',
        "\t\t<title>DesktopFrontend</title>",
        '\t\t<base href="/" />',
        '\t\t<meta name="viewport" content="width=device-width, initial-scale=1" />',
        '\t\t<link rel="icon" type="image/x-icon" href="/128x128.png" />',
        `\t\t<script type="module" crossorigin src="/${bundle()}"></script>`,
        `\t\t<link rel="stylesheet" crossorigin href="/${stylesheet()}">`,
        '\t<link rel="manifest" href="/manifest.webmanifest"><script id="vite-plugin-pwa:register-sw" src="/registerSW.js"></script></head>',
        "\t<body>",
        '\t\t<div id="root"></div>',
        "\t</body>",
        "</html>",
        "",
      ].join("\n"),
    );
  });

  it("writes the manifest as one line with its members in order and no icons", () => {
    expect(text("manifest.webmanifest")).toBe(
      '{"name":"jotspark-desktop","short_name":"jotspark-desktop","start_url":"/","display":"standalone",' +
        '"background_color":"#ffffff","lang":"en","scope":"/","description":"Jotspark Desktop","theme_color":"#ffffff"}\n',
    );
  });

  it("registers the worker for the whole origin once the page has loaded", () => {
    expect(text("registerSW.js")).toBe(
      "if('serviceWorker' in navigator) {window.addEventListener('load', () => {" +
        "navigator.serviceWorker.register('/sw.js', { scope: '/' })})}",
    );
  });

  describe("the service worker", () => {
    // Runs sw.js against a recording stand-in of the worker library it loads.
    function evaluateWorker() {
      const steps: unknown[][] = [];
      const record =
        (name: string) =>
        (...args: unknown[]) => {
          steps.push([name, ...args]);
        };
      class Recorded {
        constructor(...args: unknown[]) {
          Object.assign(this, { kind: this.constructor.name, args });
        }
      }
      const library = {
        clientsClaim: record("clientsClaim"),
        precacheAndRoute: record("precacheAndRoute"),
        cleanupOutdatedCaches: record("cleanupOutdatedCaches"),
        registerRoute: record("registerRoute"),
        createHandlerBoundToURL: (url: string) => ({ boundTo: url }),
        NavigationRoute: class NavigationRoute extends Recorded {},
        NetworkOnly: class NetworkOnly extends Recorded {},
        BackgroundSyncPlugin: class BackgroundSyncPlugin extends Recorded {},
      };
      let dependencies: string[] = [];
      const define = (deps: string[], factory: (lib: typeof library) => void) => {
        dependencies = deps;
        factory(library);
      };
      const self = { define, skipWaiting: record("skipWaiting") };
      vm.runInNewContext(text("sw.js"), { self, define });
      return { steps, dependencies };
    }

    it("loads the runtime beside it, takes over at once and precaches the static files", () => {
      const { steps, dependencies } = evaluateWorker();
      expect(dependencies).toEqual([`./${workerRuntime().replace(/\.js$/, "")}`]);
      const names = steps.map(([name]) => name);
      expect(names.slice(0, 4)).toEqual(["skipWaiting", "clientsClaim", "precacheAndRoute", "cleanupOutdatedCaches"]);
      const precache = steps.find(([name]) => name === "precacheAndRoute")![1];
      const revisioned = (url: string) => ({ url, revision: md5(url) });
      const hashed = (url: string) => ({ url, revision: null });
      // In the order of their URLs, the manifest last; names carrying the build's hash need no revision.
      const files = [
        revisioned("128x128.png"),
        ...chunks().map(hashed),
        hashed(stylesheet()),
        hashed(bundle()),
        revisioned("index.html"),
        revisioned("registerSW.js"),
      ].sort((a, b) => (a.url < b.url ? -1 : 1));
      expect(precache).toEqual([...files, revisioned("manifest.webmanifest")]);
    });

    it("answers navigations with the document, then holds failed page creations for a week", () => {
      const routes = evaluateWorker().steps.filter(([name]) => name === "registerRoute");
      expect(routes).toHaveLength(2);
      expect(routes[0][1]).toMatchObject({ kind: "NavigationRoute", args: [{ boundTo: "index.html" }] });

      const [, pattern, handler, method] = routes[1];
      expect(method).toBe("POST");
      expect(handler).toMatchObject({
        kind: "NetworkOnly",
        args: [{ plugins: [{ kind: "BackgroundSyncPlugin", args: ["notionAPI", { maxRetentionTime: 10080 }] }] }],
      });
      // Made in the worker's own context, so not an instance of this one's RegExp.
      expect(Object.prototype.toString.call(pattern)).toBe("[object RegExp]");
      const route = pattern as RegExp;
      const notionUrl = process.env.NOTION_URL ?? route.source.match(/^\^(.*)\\\/v1\\\/pages$/)?.[1]?.replace(/\\(.)/g, "$1");
      expect(notionUrl, "route is the page-creation URL, anchored").toBeTruthy();
      expect(route.test(`${notionUrl}/v1/pages`)).toBe(true);
      expect(route.test(`${notionUrl}/v1/databases/abc/query`)).toBe(false);
      expect(route.test(`http://elsewhere.test/${notionUrl}/v1/pages`)).toBe(false);
    });
  });
});
