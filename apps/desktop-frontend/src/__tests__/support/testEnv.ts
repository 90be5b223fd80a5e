import type { Env } from "../../lib/env";

// Build settings for tests, shared with the mocked env module of a test file:
//   vi.mock("<path>/lib/env", async () => ({ env: (await import("<path>/support/testEnv")).testEnv }));
// A test that talks to a stand-in sets SUPABASE_URL before it loads the modules that read it.
export const testEnv: { -readonly [K in keyof Env]: Env[K] } = {
  SUPABASE_URL: "http://127.0.0.1:9",
  SUPABASE_ANON_KEY: "test-anon-key",
  NOTION_URL: "http://127.0.0.1:9/https://api.notion.com",
  IS_DEV: true,
  IS_PROD: false,
  POSTHOG_KEY: "phc_test",
  POSTHOG_HOST: "http://127.0.0.1:9/posthog",
  SENTRY_DSN: "http://0123456789abcdef0123456789abcdef@127.0.0.1:9/sentry/1",
  SENTRY_RELEASE: "0123456789abcdef0123456789abcdef01234567",
  SENTRY_DEBUG_ID: "01234567-89ab-cdef-0123-456789abcdef",
  WEB_HOST: "http://127.0.0.1:9/web",
};
