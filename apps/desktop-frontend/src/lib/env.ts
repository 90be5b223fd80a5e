import { z } from "zod";

// A Sentry DSN: scheme, the project's public key (32 lower-case hexadecimal digits), the ingestion
// host with an optional path, and the project id.
const SENTRY_DSN = /^https?:\/\/[0-9a-f]{32}@[^/@\s]+(\/[^\s]*)?\/\d+$/;

const envSchema = z.object({
  SUPABASE_URL: z.url(),
  SUPABASE_ANON_KEY: z.string().min(1),
  NOTION_URL: z.url(),
  IS_DEV: z.boolean(),
  IS_PROD: z.boolean(),
  POSTHOG_KEY: z.string().min(1),
  POSTHOG_HOST: z.url(),
  SENTRY_DSN: z.string().regex(SENTRY_DSN),
  // The source revision the build was made from.
  SENTRY_RELEASE: z.string().regex(/^[0-9a-f]{40}$/),
  // Matches error reports to the build's source maps.
  SENTRY_DEBUG_ID: z.string().regex(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/),
  // The maker's web site, which holds the account page; opened in the default browser.
  WEB_HOST: z.url({ protocol: /^https?$/ }),
});

export type Env = Readonly<z.infer<typeof envSchema>>;

// Validates the build settings; a bad one must stop the window's front end before anything
// else runs, so this throws after naming every bad key on the console (error reporting is not
// set up yet at this point).
export function parseEnv(source: Record<string, unknown>): Env {
  const result = envSchema.safeParse(source);
  if (!result.success) {
    const badKeys = [...new Set(result.error.issues.map((issue) => String(issue.path[0])))];
    const message = `Invalid build settings: ${badKeys.join(", ")}`;
    console.error(message);
    throw new Error(message);
  }
  return Object.freeze(result.data);
}

export const env: Env = parseEnv({
  SUPABASE_URL: import.meta.env.SUPABASE_URL,
  SUPABASE_ANON_KEY: import.meta.env.SUPABASE_ANON_KEY,
  NOTION_URL: import.meta.env.NOTION_URL,
  IS_DEV: import.meta.env.DEV,
  IS_PROD: import.meta.env.PROD,
  POSTHOG_KEY: import.meta.env.POSTHOG_KEY,
  POSTHOG_HOST: import.meta.env.POSTHOG_HOST,
  SENTRY_DSN: import.meta.env.SENTRY_DSN,
  SENTRY_RELEASE: import.meta.env.SENTRY_RELEASE,
  SENTRY_DEBUG_ID: import.meta.env.SENTRY_DEBUG_ID,
  WEB_HOST: import.meta.env.WEB_HOST,
});
