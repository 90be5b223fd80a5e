import assert from "node:assert/strict";
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { startDevServices } from "../src/dev-services.js";
import { ANON_KEY, backEndClient, signIn, signedInClient, useServices } from "./helpers.js";

/** An integrations upsert as the back-end client sends it, without the client. */
function rawUpsert(url, accessToken, query, body, prefer = "resolution=merge-duplicates,return=representation") {
  return fetch(`${url}/rest/v1/integrations?${query}`, {
    method: "POST",
    headers: {
      apikey: ANON_KEY,
      Authorization: `Bearer ${accessToken}`,
      "Content-Type": "application/json",
      Prefer: prefer,
    },
    body: JSON.stringify(body),
  });
}

describe("table requests of the back-end client", () => {
  const ctx = useServices();

  it("reads the new account's settings row as a single object", async () => {
    const { client, user } = await signedInClient(ctx.services.url, "settings@jotspark.test");
    const { data, error } = await client.from("user_data").select("*").single();
    assert.equal(error, null);
    assert.equal(data.user_id, user.id);
    assert.equal(data.theme, "light");
    assert.equal(data.note_background_opacity, 80);
  });

  it("updates the settings row and returns exactly the changed row", async () => {
    const { client, user } = await signedInClient(ctx.services.url, "update@jotspark.test");
    const { data, error } = await client
      .from("user_data")
      .update({ theme: "dark", note_background_opacity: 35, quick_capture_hotkey: "Control&Shift&K" })
      .eq("user_id", user.id)
      .select();
    assert.equal(error, null);
    assert.equal(data.length, 1);
    assert.equal(data[0].note_background_opacity, 35);
    const reread = await client.from("user_data").select("*").single();
    assert.equal(reread.data.theme, "dark");
    assert.equal(reread.data.quick_capture_hotkey, "Control&Shift&K");
    assert.equal(reread.data.typography_size, "base");
  });

  it("upserts an integration row and merges later writes into it", async () => {
    const { client, user, fields } = await signedInClient(ctx.services.url, "upsert@jotspark.test");
    const integrations = () => client.from("integrations");

    const created = await integrations()
      .upsert({ user_id: user.id, name: "notion", notion_access_token: fields.provider_token }, { onConflict: "user_id,name" })
      .select();
    assert.equal(created.status, 201);
    assert.equal(created.data[0].enabled, true);

    // Choosing the database keeps the token; a new sign-in's token keeps the database.
    await integrations().upsert({ user_id: user.id, name: "notion", notion_notes_database_id: "db-1" }, { onConflict: "user_id,name" }).select();
    await integrations().upsert({ user_id: user.id, name: "notion", notion_access_token: "ntn_second" }, { onConflict: "user_id,name" }).select();

    const one = await integrations().select("*").eq("name", "notion").single();
    assert.equal(one.data.notion_access_token, "ntn_second");
    assert.equal(created.count, null);
    assert.equal(one.data.notion_notes_database_id, "db-1");
    const enabled = await integrations().select("*").eq("enabled", true);
    assert.equal(enabled.data.length, 1);
    const all = await integrations().select("*");
    assert.equal(all.data.length, 1);
  });

  it("answers an insert with no row range, and an upsert into an existing row with 200 and both preferences applied", async () => {
    const { user, fields } = await signedInClient(ctx.services.url, "headers@jotspark.test");
    const upsert = (body) => rawUpsert(ctx.services.url, fields.access_token, "on_conflict=user_id,name", body);
    const inserted = await upsert({ user_id: user.id, name: "notion", notion_access_token: "ntn_a" });
    const merged = await upsert({ user_id: user.id, name: "notion", notion_notes_database_id: "db-2" });
    const seen = (response) => ({
      status: response.status,
      range: response.headers.get("content-range"),
      applied: response.headers.get("preference-applied"),
    });
    assert.deepEqual(seen(inserted), { status: 201, range: "*/*", applied: "resolution=merge-duplicates, return=representation" });
    assert.deepEqual(seen(merged), { status: 200, range: "*/*", applied: "resolution=merge-duplicates, return=representation" });
    assert.equal((await merged.json())[0].notion_access_token, "ntn_a");
  });

  it("answers an insert that asks for no rows back with no body and no row range", async () => {
    const { user, fields } = await signedInClient(ctx.services.url, "minimal@jotspark.test");
    const cases = [
      { prefer: "resolution=merge-duplicates", status: 201, applied: "resolution=merge-duplicates" },
      { prefer: "resolution=merge-duplicates,return=minimal", status: 200, applied: "resolution=merge-duplicates, return=minimal" },
    ];
    for (const { prefer, status, applied } of cases) {
      const response = await rawUpsert(ctx.services.url, fields.access_token, "on_conflict=user_id,name", { user_id: user.id, name: "notion" }, prefer);
      assert.deepEqual(
        { status: response.status, range: response.headers.get("content-range"), applied: response.headers.get("preference-applied"), body: await response.text() },
        { status, range: "*/*", applied, body: "" },
        prefer,
      );
    }
  });

  it("writes exactly the columns a request names: a missing member becomes null, an unnamed one is ignored", async () => {
    const { client, user, fields } = await signedInClient(ctx.services.url, "columns@jotspark.test");
    await client.from("integrations").upsert({ user_id: user.id, name: "notion", notion_access_token: "ntn_old", notion_notes_database_id: "db-1" }).select();
    const columns = encodeURIComponent('"user_id","name","notion_access_token"');
    const response = await rawUpsert(ctx.services.url, fields.access_token, `columns=${columns}&on_conflict=user_id,name`, { user_id: user.id, name: "notion", enabled: false });
    assert.equal(response.status, 200);
    const [row] = await response.json();
    assert.deepEqual(
      { token: row.notion_access_token, database: row.notion_notes_database_id, enabled: row.enabled },
      { token: null, database: "db-1", enabled: true },
    );
  });

  it("refuses a name outside the integration_name enum, in a write and in a filter", async () => {
    const { client, user } = await signedInClient(ctx.services.url, "enum@jotspark.test");
    const expected = { code: "22P02", details: null, hint: null, message: 'invalid input value for enum integration_name: "github"' };
    const write = await client.from("integrations").upsert({ user_id: user.id, name: "github" }, { onConflict: "user_id,name" }).select();
    assert.equal(write.status, 400);
    assert.deepEqual(write.error, expected);
    const read = await client.from("integrations").select("*").eq("name", "github").single();
    assert.deepEqual(read.error, expected);
  });

  it("answers a single-object read of no rows with the 406 PGRST116 body", async () => {
    const { client } = await signedInClient(ctx.services.url, "no-rows@jotspark.test");
    const { data, error, status } = await client.from("integrations").select("*").eq("name", "notion").single();
    assert.equal(data, null);
    assert.equal(status, 406);
    assert.deepEqual(error, {
      code: "PGRST116",
      details: "The result contains 0 rows",
      hint: null,
      message: "Cannot coerce the result to a single JSON object",
    });
  });

  it("leaves the table unchanged when a single-object write does not come to one row", async () => {
    const { client, user } = await signedInClient(ctx.services.url, "rollback@jotspark.test");
    const rows = [
      { user_id: user.id, name: "notion", notion_access_token: "first" },
      { user_id: user.id, name: "notion", notion_access_token: "second" },
    ];
    const write = await client.from("integrations").upsert(rows, { onConflict: "user_id,name" }).select().single();
    assert.equal(write.status, 406);
    assert.equal((await client.from("integrations").select("*")).data.length, 0);
  });

  it("reads nothing without a session and refuses anonymous writes", async () => {
    const anonymous = backEndClient(ctx.services.url);
    assert.deepEqual((await anonymous.from("integrations").select("*")).data, []);
    assert.equal((await anonymous.from("user_data").select("*").single()).error.code, "PGRST116");
    const write = await anonymous.from("integrations").upsert({ user_id: "someone", name: "notion" }).select();
    assert.equal(write.status, 401);
    assert.equal(write.error.code, "42501");
  });
});

describe("row access between users", () => {
  const ctx = useServices();

  it("never lets one user read, change or write another user's rows", async () => {
    const owner = await signedInClient(ctx.services.url, "owner@jotspark.test");
    const intruder = await signedInClient(ctx.services.url, "intruder@jotspark.test");
    await owner.client.from("integrations").upsert({ user_id: owner.user.id, name: "notion", notion_access_token: "ntn_owner" }).select();

    const peek = await intruder.client.from("integrations").select("*").eq("user_id", owner.user.id);
    assert.deepEqual(peek.data, []);
    const peekSettings = await intruder.client.from("user_data").select("*").eq("user_id", owner.user.id);
    assert.deepEqual(peekSettings.data, []);

    const change = await intruder.client.from("user_data").update({ theme: "dark" }).eq("user_id", owner.user.id).select();
    assert.deepEqual(change.data, []);
    assert.equal((await owner.client.from("user_data").select("*").single()).data.theme, "light");

    const takeOver = await intruder.client
      .from("integrations")
      .upsert({ user_id: owner.user.id, name: "notion", notion_access_token: "ntn_intruder" }, { onConflict: "user_id,name" })
      .select();
    assert.equal(takeOver.status, 403);
    assert.equal(takeOver.error.code, "42501");

    const handOver = await intruder.client.from("user_data").update({ user_id: owner.user.id }).eq("user_id", intruder.user.id).select();
    assert.equal(handOver.error.code, "42501");

    const kept = await owner.client.from("integrations").select("*").single();
    assert.equal(kept.data.notion_access_token, "ntn_owner");
  });
});

describe("refusals in PostgREST's and PostgreSQL's words", () => {
  const ctx = useServices({ secret: "rest-refusals" });

  async function call(path, { token, method = "GET", headers = {}, body } = {}) {
    const response = await fetch(`${ctx.services.url}${path}`, {
      method,
      headers: { apikey: ANON_KEY, ...(token ? { Authorization: `Bearer ${token}` } : {}), ...headers },
      body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text === "" ? undefined : JSON.parse(text) };
  }

  it("answers each bad request with the service's status and code", async () => {
    const { fields } = await signIn(ctx.services.url, { email: "refusals@jotspark.test" });
    const token = fields.access_token;
    const [header, payload] = token.split(".");
    const cases = [
      { name: "a token with a bad signature", path: "/rest/v1/user_data?select=*", token: `${header}.${payload}.AAAA`, status: 401, code: "PGRST301" },
      { name: "a token that is no JWT", path: "/rest/v1/user_data?select=*", token: "garbage", status: 401, code: "PGRST301" },
      { name: "an unknown table", path: "/rest/v1/notes?select=*", token, status: 404, code: "PGRST205" },
      { name: "an unknown column in select", path: "/rest/v1/user_data?select=colour", token, status: 400, code: "42703" },
      { name: "an unknown column in a filter", path: "/rest/v1/user_data?colour=eq.red", token, status: 400, code: "42703" },
      { name: "a filter operator other than eq", path: "/rest/v1/user_data?note_background_opacity=gt.5", token, status: 400, code: "PGRST100" },
      { name: "a boolean filter that is no boolean", path: "/rest/v1/integrations?enabled=eq.maybe", token, status: 400, code: "22P02" },
      { name: "another schema", path: "/rest/v1/user_data?select=*", token, headers: { "Accept-Profile": "private" }, status: 406, code: "PGRST106" },
      { name: "an update of an unknown column", path: "/rest/v1/user_data", token, method: "PATCH", body: { colour: "red" }, status: 400, code: "PGRST204" },
      { name: "an update that is no JSON", path: "/rest/v1/user_data", token, method: "PATCH", body: "{", status: 400, code: "PGRST102" },
      { name: "a number column given text", path: "/rest/v1/user_data", token, method: "PATCH", body: { note_background_opacity: "lots" }, status: 400, code: "22P02" },
      { name: "an insert into the settings table", path: "/rest/v1/user_data", token, method: "POST", body: { user_id: "x" }, status: 403, code: "42501" },
      { name: "an upsert on columns without a unique key", path: "/rest/v1/integrations?on_conflict=name", token, method: "POST", headers: { Prefer: "resolution=merge-duplicates" }, body: { name: "notion" }, status: 400, code: "42P10" },
    ];
    for (const { name, status, code, ...request } of cases) {
      const answer = await call(request.path, request);
      assert.equal(answer.status, status, name);
      assert.equal(answer.body.code, code, name);
      assert.equal(typeof answer.body.message, "string", name);
    }
  });

  it("refuses a second plain insert of the same pair with a duplicate-key conflict", async () => {
    const { fields, user } = await signedInClient(ctx.services.url, "twice@jotspark.test");
    const insert = () => call("/rest/v1/integrations", { token: fields.access_token, method: "POST", body: { user_id: user.id, name: "notion" } });
    assert.equal((await insert()).status, 201);
    const second = await insert();
    assert.equal(second.status, 409);
    assert.equal(second.body.code, "23505");
  });
});

describe("the data file", () => {
  it("keeps accounts, rows and sessions across a restart, readable by its owner only", async (t) => {
    const folder = mkdtempSync(join(tmpdir(), "dev-services-"));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const dataFile = join(folder, "data.json");
    const options = { port: 0, dataFile, secret: "kept-secret", anonKey: ANON_KEY };

    const first = await startDevServices(options);
    const { client, user, fields } = await signedInClient(first.url, "kept@jotspark.test");
    await client.from("user_data").update({ theme: "dark" }).eq("user_id", user.id).select();
    await first.close();
    assert.equal(statSync(dataFile).mode & 0o777, 0o600);

    const second = await startDevServices(options);
    t.after(() => second.close());
    const again = backEndClient(second.url);
    const restored = await again.auth.setSession({ access_token: fields.access_token, refresh_token: fields.refresh_token });
    assert.equal(restored.error, null);
    assert.equal((await again.from("user_data").select("*").single()).data.theme, "dark");
  });

  it("refuses to start on a file that is not JSON", async (t) => {
    const folder = mkdtempSync(join(tmpdir(), "dev-services-"));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const dataFile = join(folder, "broken.json");
    writeFileSync(dataFile, "{ not json");
    await assert.rejects(startDevServices({ port: 0, dataFile }), /not valid JSON/);
  });
});
