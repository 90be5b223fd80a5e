// Takes the sign-in's secrets out of anything that leaves the machine for error reports or usage
// events: the back end's access and refresh tokens, the Notion token and Authorization headers.

export const FILTERED = "[Filtered]";

// Members whose value is a secret whatever it looks like. A bare "token" is not among them: the
// usage-analytics client sends its (public) project key under that name.
const SECRET_KEYS = /^(authorization|proxy-authorization|cookie|set-cookie|access_token|refresh_token|provider_token|provider_refresh_token|notion_access_token)$/i;

const SECRET_PATTERNS: [RegExp, string][] = [
  // An Authorization header's value written out.
  [/\b(Bearer|Basic)\s+[^\s"',;]+/gi, `$1 ${FILTERED}`],
  // Tokens carried in an address's query or fragment (the sign-in callback's).
  [/([?&#](?:access_token|refresh_token|provider_token|provider_refresh_token|token|apikey)=)[^&#\s"']*/gi, `$1${FILTERED}`],
  // JSON Web Tokens (the back end's access tokens).
  [/\beyJ[\w-]*\.[\w-]+\.[\w-]*/g, FILTERED],
  // Notion's integration and OAuth tokens.
  [/\b(?:ntn|secret)_[\w-]{20,}/g, FILTERED],
];

const SESSION_KEY = /^sb-.+-auth-token$/;
const SESSION_SECRETS = ["access_token", "refresh_token", "provider_token", "provider_refresh_token"];

// The tokens of the back-end session this page holds, so that even a short opaque refresh token
// that no pattern knows is found.
export function sessionSecrets(storage: Storage | undefined = globalThis.localStorage): string[] {
  const secrets: string[] = [];
  try {
    for (let index = 0; storage && index < storage.length; index += 1) {
      const key = storage.key(index);
      if (!key || !SESSION_KEY.test(key)) continue;
      const session = JSON.parse(storage.getItem(key) ?? "null") as Record<string, unknown> | null;
      for (const name of SESSION_SECRETS) {
        const value = session?.[name];
        if (typeof value === "string" && value.length >= 6) secrets.push(value);
      }
    }
  } catch {
    // An unreadable session holds no secret to look for.
  }
  return secrets;
}

function scrubText(text: string, secrets: string[]): string {
  let scrubbed = text;
  for (const secret of secrets) scrubbed = scrubbed.split(secret).join(FILTERED);
  for (const [pattern, replacement] of SECRET_PATTERNS) scrubbed = scrubbed.replace(pattern, replacement);
  return scrubbed;
}

function scrubValue(value: unknown, secrets: string[], seen: WeakMap<object, unknown>): unknown {
  if (typeof value === "string") return scrubText(value, secrets);
  if (typeof value !== "object" || value === null) return value;
  // Binary payloads (compressed replays, attachments) are passed as they are, and so are times
  // (a usage event's), which hold no text.
  if (ArrayBuffer.isView(value) || value instanceof ArrayBuffer || value instanceof Date) return value;
  if (seen.has(value)) return seen.get(value);
  if (Array.isArray(value)) {
    const copy: unknown[] = [];
    seen.set(value, copy);
    for (const item of value) copy.push(scrubValue(item, secrets, seen));
    return copy;
  }
  const copy: Record<string, unknown> = {};
  seen.set(value, copy);
  for (const [key, member] of Object.entries(value)) {
    copy[key] = SECRET_KEYS.test(key) && member !== null && member !== undefined && member !== "" ? FILTERED : scrubValue(member, secrets, seen);
  }
  return copy;
}

// A copy of `value` with every secret replaced by "[Filtered]". `secrets` are further exact
// values to remove (by default the session's tokens).
export function scrubSecrets<T>(value: T, secrets: string[] = sessionSecrets()): T {
  return scrubValue(value, secrets, new WeakMap()) as T;
}
