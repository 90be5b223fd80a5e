import { describe, expect, it, vi } from "vitest";

vi.stubEnv("SUPABASE_URL", "http://127.0.0.1:54321");
vi.stubEnv("SUPABASE_ANON_KEY", "anon");
vi.stubEnv("NOTION_URL", "http://127.0.0.1:54321/https://api.notion.com");
vi.stubEnv("POSTHOG_KEY", "phc_key");
vi.stubEnv("POSTHOG_HOST", "http://127.0.0.1:54321/posthog");
vi.stubEnv("SENTRY_DSN", "http://0123456789abcdef0123456789abcdef@127.0.0.1:54321/sentry/1");
vi.stubEnv("SENTRY_RELEASE", "89abcdef0123456789abcdef0123456789abcdef");
vi.stubEnv("SENTRY_DEBUG_ID", "89abcdef-0123-4567-89ab-cdef01234567");
vi.stubEnv("WEB_HOST", "http://127.0.0.1:54321");
const { env, parseEnv } = await import("../env");

const valid = {
  SUPABASE_URL: "https://project.example.co",
  SUPABASE_ANON_KEY: "eyJ.a.b",
  NOTION_URL: "https://proxy.example.com/https://api.notion.com",
  IS_DEV: false,
  IS_PROD: true,
  POSTHOG_KEY: "phc_x",
  POSTHOG_HOST: "https://eu.i.posthog.com",
  SENTRY_DSN: "https://0123456789abcdef0123456789abcdef@o1.ingest.sentry.io/4500000000000001",
  SENTRY_RELEASE: "0123456789abcdef0123456789abcdef01234567",
  SENTRY_DEBUG_ID: "01234567-89ab-cdef-0123-456789abcdef",
  WEB_HOST: "https://jotspark.example.com",
};

describe("build settings", () => {
  it("takes the settings from the build and the mode flags from the build mode", () => {
    expect(env).toEqual({
      SUPABASE_URL: "http://127.0.0.1:54321",
      SUPABASE_ANON_KEY: "anon",
      NOTION_URL: "http://127.0.0.1:54321/https://api.notion.com",
      IS_DEV: true,
      IS_PROD: false,
      POSTHOG_KEY: "phc_key",
      POSTHOG_HOST: "http://127.0.0.1:54321/posthog",
      SENTRY_DSN: "http://0123456789abcdef0123456789abcdef@127.0.0.1:54321/sentry/1",
      SENTRY_RELEASE: "89abcdef0123456789abcdef0123456789abcdef",
      SENTRY_DEBUG_ID: "89abcdef-0123-4567-89ab-cdef01234567",
      WEB_HOST: "http://127.0.0.1:54321",
    });
    expect(Object.isFrozen(env)).toBe(true);
  });

  it.each([
    ["a missing origin", { SUPABASE_URL: undefined }, ["SUPABASE_URL"]],
    ["a host without scheme", { NOTION_URL: "127.0.0.1:54321/https://api.notion.com" }, ["NOTION_URL"]],
    ["an empty key", { SUPABASE_ANON_KEY: "" }, ["SUPABASE_ANON_KEY"]],
    ["a mode flag given as text", { IS_PROD: "true" }, ["IS_PROD"]],
    ["a web host that is no web address", { WEB_HOST: "javascript:alert(1)" }, ["WEB_HOST"]],
    ["a DSN without its public key", { SENTRY_DSN: "https://o1.ingest.sentry.io/4500000000000001" }, ["SENTRY_DSN"]],
    ["a DSN without a project id", { SENTRY_DSN: "https://0123456789abcdef0123456789abcdef@o1.ingest.sentry.io/" }, ["SENTRY_DSN"]],
    ["a DSN key in upper case", { SENTRY_DSN: "https://0123456789ABCDEF0123456789ABCDEF@o1.ingest.sentry.io/1" }, ["SENTRY_DSN"]],
    ["a short release", { SENTRY_RELEASE: "0123456" }, ["SENTRY_RELEASE"]],
    ["a debug id that is no UUID", { SENTRY_DEBUG_ID: "debug-1" }, ["SENTRY_DEBUG_ID"]],
    ["a web host that is no URL", { WEB_HOST: "jotspark.example.com" }, ["WEB_HOST"]],
    [
      "several bad settings at once",
      { POSTHOG_KEY: undefined, POSTHOG_HOST: "not a url", IS_DEV: undefined },
      ["IS_DEV", "POSTHOG_KEY", "POSTHOG_HOST"],
    ],
  ])("refuses %s, naming every bad key on the console", (_case, change, badKeys) => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => parseEnv({ ...valid, ...change })).toThrow();
    const named = String(consoleError.mock.calls[0][0]);
    for (const key of badKeys) expect(named).toContain(key);
    for (const key of Object.keys(valid).filter((k) => !badKeys.includes(k))) {
      expect(named).not.toMatch(new RegExp(`\\b${key}\\b`));
    }
    consoleError.mockRestore();
  });
});
