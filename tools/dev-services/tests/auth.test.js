import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { verifyJwt } from "../src/jwt.js";
import { ANON_KEY, CALLBACK, backEndClient, signIn, signedInClient, useServices } from "./helpers.js";

const SECRET = "auth-test-secret";

describe("sign-in page", () => {
  const ctx = useServices({ secret: SECRET });

  it("serves a page whose Continue returns to the callback with a session in the fragment", async () => {
    const page = await fetch(`${ctx.services.url}/auth/v1/authorize?provider=notion&redirect_to=${encodeURIComponent(CALLBACK)}`);
    assert.equal(page.status, 200);
    const html = await page.text();
    assert.match(html, /<button[^>]*value="continue"[^>]*>Continue<\/button>/);

    const { location, fields } = await signIn(ctx.services.url);
    assert.ok(location.startsWith(`${CALLBACK}#`));
    // The fields the back-end client's implicit-flow parser and the program's callback read.
    for (const key of ["access_token", "refresh_token", "expires_in", "expires_at", "token_type", "provider_token", "provider_refresh_token"]) {
      assert.ok(fields[key], `${key} missing from the fragment`);
    }
    assert.equal(fields.token_type, "bearer");
    assert.equal(Number(fields.expires_in), 3600);
    const { payload } = verifyJwt(fields.access_token, SECRET);
    assert.equal(payload.role, "authenticated");
    assert.equal(payload.aud, "authenticated");
    assert.equal(Number(fields.expires_at), payload.exp);
  });

  it("hands back the back end's error report when the user cancels", async () => {
    const { fields } = await signIn(ctx.services.url, { action: "cancel" });
    assert.deepEqual(Object.keys(fields).sort(), ["error", "error_code", "error_description"]);
    assert.equal(fields.error, "access_denied");
  });

  it("escapes the callback address it shows", async () => {
    const target = 'http://127.0.0.1:5173/cb?x="><script>alert(1)</script>';
    const page = await fetch(`${ctx.services.url}/auth/v1/authorize?provider=notion&redirect_to=${encodeURIComponent(target)}`);
    const html = await page.text();
    assert.doesNotMatch(html, /<script>/);
    assert.match(html, /value="http:\/\/127\.0\.0\.1:5173\/cb\?x=&quot;&gt;&lt;script&gt;/);
  });

  const targets = [
    { redirectTo: "jotspark://notion.login-callback", allowed: true },
    { redirectTo: "http://127.0.0.1:5173/auth/callback", allowed: true },
    { redirectTo: "http://localhost/cb", allowed: true },
    { redirectTo: "http://[::1]:8080/cb", allowed: true },
    { redirectTo: "https://evil.example/steal", allowed: false },
    { redirectTo: "http://evil.example/steal", allowed: false },
    { redirectTo: "http://127.0.0.1.evil.example/steal", allowed: false },
    { redirectTo: "http://127.0.0.1@evil.example/steal", allowed: false },
    { redirectTo: "javascript:alert(1)", allowed: false },
    { redirectTo: "", allowed: false },
  ];
  for (const { redirectTo, allowed } of targets) {
    it(`${allowed ? "accepts" : "refuses"} the callback ${JSON.stringify(redirectTo)}`, async () => {
      const query = `provider=notion&redirect_to=${encodeURIComponent(redirectTo)}`;
      const page = await fetch(`${ctx.services.url}/auth/v1/authorize?${query}`);
      assert.equal(page.status, allowed ? 200 : 400);
      // The form post is checked again: the page's hidden field is not to be trusted.
      const post = await fetch(`${ctx.services.url}/auth/v1/authorize`, {
        method: "POST",
        redirect: "manual",
        body: new URLSearchParams({ provider: "notion", redirect_to: redirectTo, email: "a@b.test", action: "continue" }),
      });
      assert.equal(post.status, allowed ? 303 : 400);
      if (!allowed) assert.equal(post.headers.get("location"), null);
    });
  }

  it("refuses a provider it does not know", async () => {
    const page = await fetch(`${ctx.services.url}/auth/v1/authorize?provider=github&redirect_to=${encodeURIComponent(CALLBACK)}`);
    assert.equal(page.status, 400);
  });
});

describe("sessions through the back-end client", () => {
  const ctx = useServices();

  it("sets the session from the callback's tokens and reads the user", async () => {
    const { client, user } = await signedInClient(ctx.services.url, "grace@jotspark.test");
    assert.equal(user.email, "grace@jotspark.test");
    const { data, error } = await client.auth.getUser();
    assert.equal(error, null);
    assert.equal(data.user.id, user.id);
  });

  it("keeps one account per e-mail address, whatever its letter case", async () => {
    const first = await signedInClient(ctx.services.url, "same@jotspark.test");
    const second = await signedInClient(ctx.services.url, "Same@Jotspark.test");
    const other = await signedInClient(ctx.services.url, "other@jotspark.test");
    assert.equal(first.user.id, second.user.id);
    assert.notEqual(first.user.id, other.user.id);
  });

  it("refreshes a session with a rotated refresh token", async () => {
    const { client, fields } = await signedInClient(ctx.services.url, "refresh@jotspark.test");
    const { data, error } = await client.auth.refreshSession();
    assert.equal(error, null);
    assert.notEqual(data.session.refresh_token, fields.refresh_token);
    assert.equal(data.session.user.email, "refresh@jotspark.test");
    // Another window refreshing with the same token a moment later still gets a session.
    const again = await backEndClient(ctx.services.url).auth.refreshSession({ refresh_token: fields.refresh_token });
    assert.equal(again.error, null);
  });

  it("gives the active token again for its parent however late, and refuses an older used token after the reuse window", async () => {
    const { fields } = await signedInClient(ctx.services.url, "rotate@jotspark.test");
    const refresh = (token) => backEndClient(ctx.services.url).auth.refreshSession({ refresh_token: token });
    const second = (await refresh(fields.refresh_token)).data.session.refresh_token;
    const third = (await refresh(second)).data.session.refresh_token;
    // Both used tokens were used a minute ago.
    for (const record of ctx.services.state.refreshTokens) {
      if (record.token === fields.refresh_token || record.token === second) record.used_at -= 60;
    }
    const parent = await refresh(second);
    assert.equal(parent.error, null);
    assert.equal(parent.data.session.refresh_token, third);
    const older = await refresh(fields.refresh_token);
    assert.equal(older.error.code, "refresh_token_already_used");
  });

  it("refuses an unknown refresh token", async () => {
    const { error } = await backEndClient(ctx.services.url).auth.refreshSession({ refresh_token: "no-such-token" });
    assert.equal(error.status, 400);
    assert.equal(error.code, "refresh_token_not_found");
  });

  it("signs out globally: every session of the user ends, other users keep theirs", async () => {
    const { client, fields } = await signedInClient(ctx.services.url, "leaver@jotspark.test");
    const secondWindow = await signedInClient(ctx.services.url, "leaver@jotspark.test");
    const bystander = await signedInClient(ctx.services.url, "stayer@jotspark.test");

    const signOut = await fetch(`${ctx.services.url}/auth/v1/logout?scope=global`, {
      method: "POST",
      headers: { apikey: ANON_KEY, Authorization: `Bearer ${fields.access_token}` },
    });
    assert.equal(signOut.status, 204);

    for (const ended of [client, secondWindow.client]) {
      const { error } = await ended.auth.getUser();
      assert.ok(error, "a signed-out session must not read the user");
    }
    const refresh = await backEndClient(ctx.services.url).auth.refreshSession({ refresh_token: fields.refresh_token });
    assert.equal(refresh.error.code, "refresh_token_not_found");
    assert.equal((await bystander.client.auth.getUser()).error, null);
  });

  it("signs out through the client's own call", async () => {
    const { client } = await signedInClient(ctx.services.url, "client-out@jotspark.test");
    assert.equal((await client.auth.signOut({ scope: "global" })).error, null);
    assert.equal((await client.auth.getSession()).data.session, null);
  });

  it("refuses a forged access token", async () => {
    const { fields } = await signIn(ctx.services.url, { email: "forger@jotspark.test" });
    const [header, payload] = fields.access_token.split(".");
    const forged = `${header}.${payload}.${Buffer.from("not the signature").toString("base64url")}`;
    const { data, error } = await backEndClient(ctx.services.url).auth.getUser(forged);
    assert.equal(data.user, null);
    assert.equal(error.status, 403);
    assert.equal(error.code, "bad_jwt");
  });

  const keyCases = [
    { name: "no project key", headers: {}, message: "No API key found in request" },
    { name: "a wrong project key", headers: { apikey: "wrong" }, message: "Invalid API key" },
  ];
  for (const { name, headers, message } of keyCases) {
    it(`refuses auth and table requests with ${name}`, async () => {
      for (const path of ["/auth/v1/user", "/rest/v1/user_data?select=*"]) {
        const response = await fetch(`${ctx.services.url}${path}`, { headers });
        assert.equal(response.status, 401, path);
        assert.equal((await response.json()).message, message, path);
      }
    });
  }
});

describe("expired access tokens", () => {
  const ctx = useServices({ accessTokenTtlSeconds: 0 });

  it("are refused by the user read and the tables", async () => {
    const { fields } = await signIn(ctx.services.url);
    const user = await backEndClient(ctx.services.url).auth.getUser(fields.access_token);
    assert.equal(user.error.code, "bad_jwt");
    const rows = await fetch(`${ctx.services.url}/rest/v1/user_data?select=*`, {
      headers: { apikey: ANON_KEY, Authorization: `Bearer ${fields.access_token}` },
    });
    assert.equal(rows.status, 401);
    assert.equal((await rows.json()).code, "PGRST303");
  });
});
