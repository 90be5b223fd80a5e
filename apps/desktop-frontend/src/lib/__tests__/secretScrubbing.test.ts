import { describe, expect, it } from "vitest";
import { FILTERED, scrubSecrets, sessionSecrets } from "../secretScrubbing";

const JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEifQ.c2lnbmF0dXJl";
const NOTION = "ntn_4b1d2c3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c";
const REFRESH = "q7v2kz9xw1";

describe("scrubbing secrets", () => {
  it.each([
    { name: "an Authorization header", value: { headers: { Authorization: `Bearer ${NOTION}` } }, scrubbed: { headers: { Authorization: FILTERED } } },
    { name: "token members by name", value: { access_token: "abc", refresh_token: REFRESH, provider_token: "x", provider_refresh_token: "z", notion_access_token: "y" }, scrubbed: { access_token: FILTERED, refresh_token: FILTERED, provider_token: FILTERED, provider_refresh_token: FILTERED, notion_access_token: FILTERED } },
    { name: "a bearer value inside a message", value: "request failed: Authorization: Bearer abc.def", scrubbed: `request failed: Authorization: Bearer ${FILTERED}` },
    { name: "tokens in a callback address", value: `jotspark://notion.login-callback#access_token=${JWT}&refresh_token=${REFRESH}&provider_token=${NOTION}&token_type=bearer`, scrubbed: `jotspark://notion.login-callback#access_token=${FILTERED}&refresh_token=${FILTERED}&provider_token=${FILTERED}&token_type=bearer` },
    { name: "a JSON Web Token anywhere", value: [`session ${JWT} expired`], scrubbed: [`session ${FILTERED} expired`] },
    { name: "a Notion token anywhere", value: { message: `token ${NOTION} refused`, extra: { nested: [NOTION] } }, scrubbed: { message: `token ${FILTERED} refused`, extra: { nested: [FILTERED] } } },
    { name: "an old-style Notion secret", value: "secret_abcdefghijklmnopqrstuvwxyz0123456789", scrubbed: FILTERED },
    { name: "ordinary data", value: { note_id: 5, theme: "dark", url: "app://localhost/quick-capture/5", empty: "" }, scrubbed: { note_id: 5, theme: "dark", url: "app://localhost/quick-capture/5", empty: "" } },
    // The analytics service needs its project key on every event.
    { name: "nothing of a usage event's project key", value: { event: "note_created", properties: { token: "phc_project", note_id: 1 } }, scrubbed: { event: "note_created", properties: { token: "phc_project", note_id: 1 } } },
  ])("removes $name", ({ value, scrubbed }) => {
    expect(scrubSecrets(value, [])).toEqual(scrubbed);
  });

  it("removes the session's own tokens, even a short opaque one no pattern knows", () => {
    expect(scrubSecrets({ message: `refresh with ${REFRESH} failed` }, [REFRESH])).toEqual({ message: `refresh with ${FILTERED} failed` });
  });

  it("reads the session's tokens from the back-end client's storage entry", () => {
    localStorage.setItem("sb-127-auth-token", JSON.stringify({ access_token: JWT, refresh_token: REFRESH, provider_token: NOTION, user: { id: "u" } }));
    localStorage.setItem("theme", "dark");
    expect(sessionSecrets().sort()).toEqual([JWT, NOTION, REFRESH].sort());
    expect(scrubSecrets(`failed for ${REFRESH}`)).toBe(`failed for ${FILTERED}`);
    localStorage.clear();
  });

  it("leaves the value it was given alone, copes with cycles and passes binary data and times through", () => {
    const bytes = new Uint8Array([1, 2, 3]);
    // An event's time is a Date: copied member by member it would go out as {}.
    const timestamp = new Date("2026-03-01T07:05:09.123Z");
    const value: Record<string, unknown> = { access_token: "t", bytes, timestamp };
    value.self = value;
    const scrubbed = scrubSecrets(value, []);
    expect(value.access_token).toBe("t");
    expect(scrubbed.access_token).toBe(FILTERED);
    expect(scrubbed.bytes).toBe(bytes);
    expect(scrubbed.timestamp).toBe(timestamp);
    expect(scrubbed.self).toBe(scrubbed);
  });
});
