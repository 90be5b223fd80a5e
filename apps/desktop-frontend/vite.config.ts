/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { VitePWA } from "vite-plugin-pwa";
import { pageIcon } from "./tooling/pageIcon.ts";
import { pageCreationRoute, sortByUrl, webManifest } from "./tooling/pwa.ts";

const appRoot = fileURLToPath(new URL(".", import.meta.url));
const repoRoot = fileURLToPath(new URL("../..", import.meta.url));
const pkg = JSON.parse(readFileSync(`${repoRoot}/package.json`, "utf-8")) as { version: string };
// The program's version, which the native build takes from the same place (app-context's
// CMakeLists.txt): package.json's, or JOTSPARK_VERSION when the environment of both builds names
// another.
const version = process.env.JOTSPARK_VERSION || pkg.version;

export default defineConfig(({ command }) => ({
  root: appRoot,
  base: "/",
  // The build settings of src/lib/env.ts come from the process environment under their own names.
  // Whole names rather than prefixes, so that no other variable (a service key, say) can reach
  // the bundle.
  envPrefix: [
    "SUPABASE_URL",
    "SUPABASE_ANON_KEY",
    "NOTION_URL",
    "POSTHOG_KEY",
    "POSTHOG_HOST",
    "SENTRY_DSN",
    "SENTRY_RELEASE",
    "SENTRY_DEBUG_ID",
    "WEB_HOST",
  ],
  define: {
    APP_VERSION: JSON.stringify(version),
  },
  resolve: {
    alias: { "@jotspark/shared": `${repoRoot}/libs/shared/src` },
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: `${repoRoot}/dist/apps/desktop-frontend`,
    emptyOutDir: true,
    sourcemap: true,
  },
  plugins: [
    react(),
    tailwindcss(),
    pageIcon(`${repoRoot}/icons/128x128.png`),
    VitePWA({
      injectRegister: "script",
      manifest: webManifest,
      workbox: {
        globPatterns: ["**/*.{js,css,html,png}"],
        // The whole bundle is precached; a development build of it is over the default 2 MiB.
        maximumFileSizeToCacheInBytes: 8 * 1024 * 1024,
        // Glob order follows the file system; a sorted list keeps the worker identical between builds.
        manifestTransforms: [sortByUrl],
        skipWaiting: true,
        clientsClaim: true,
        navigateFallback: "index.html",
        // Only the build needs the address; unit tests load this file without it.
        runtimeCaching: command === "build" ? [pageCreationRoute(process.env.NOTION_URL)] : [],
      },
    }),
  ],
  test: {
    dir: repoRoot,
    include: [
      "apps/desktop-frontend/src/**/__tests__/**/*.test.{ts,tsx}",
      "libs/shared/src/**/__tests__/**/*.test.ts",
    ],
    environment: "jsdom",
    // Ceilings, not expected durations: a loaded machine can take many times longer than a warm one.
    testTimeout: 60000,
    hookTimeout: 60000,
    setupFiles: [`${appRoot}/vitest.setup.ts`],
  },
}));
