import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { APIErrorCode } from "@notionhq/client";
import { SEEDED_DATABASES } from "../src/notion/seed.js";
import { notionClient, signIn, useServices } from "./helpers.js";

const byTitle = (title) => SEEDED_DATABASES.find((database) => database.title === title);
const text = (content) => ({ type: "text", text: { content } });
const paragraph = (content, children) => ({
  type: "paragraph",
  paragraph: { rich_text: [text(content)], color: "default", ...(children ? { children } : {}) },
});
const bullet = (content, children) => ({
  type: "bulleted_list_item",
  bulleted_list_item: { rich_text: [text(content)], ...(children ? { children } : {}) },
});

/** The page-creation body the program sends. */
function pageBody(database, { properties = { Name: { title: [{ text: { content: "A note" } }] } }, children = [] } = {}) {
  return {
    icon: { type: "emoji", emoji: "📌" },
    parent: { type: "database_id", database_id: database.id },
    properties,
    children,
  };
}

async function refusal(promise) {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  assert.fail("the request was accepted");
}

describe("Notion through the forwarding-proxy path", () => {
  const ctx = useServices();
  let notion;
  let token;
  before(async () => {
    token = (await signIn(ctx.services.url)).fields.provider_token;
    notion = notionClient(ctx.services.url, token);
  });

  it("finds the databases, the trashed one marked, and only pages when asked for pages", async () => {
    const databases = await notion.search({ filter: { property: "object", value: "database" } });
    assert.ok(databases.results.every((result) => result.object === "database"));
    assert.deepEqual(databases.results.map((result) => result.title[0].plain_text), SEEDED_DATABASES.map((database) => database.title));
    assert.equal(databases.results.find((result) => result.in_trash).title[0].plain_text, "Old notes");

    const pages = await notion.search({ filter: { property: "object", value: "page" } });
    assert.ok(pages.results.length > 0);
    assert.ok(pages.results.every((result) => result.object === "page"));
    const everything = await notion.search({});
    assert.equal(everything.results.length, databases.results.length + pages.results.length);
  });

  it("refuses a search filter Notion does not know", async () => {
    const error = await refusal(notion.search({ filter: { property: "object", value: "block" } }));
    assert.equal(error.code, APIErrorCode.ValidationError);
  });

  const titleProperties = [
    { title: "Notes", titleName: "Name" },
    { title: "Reading list", titleName: "Title" },
    { title: "Tasks", titleName: "Task" },
    { title: "Journal", titleName: "Title" },
    { title: "メモ", titleName: "名前" },
  ];
  for (const { title, titleName } of titleProperties) {
    it(`retrieves "${title}" with its title property "${titleName}"`, async () => {
      const database = await notion.databases.retrieve({ database_id: byTitle(title).id });
      const titles = Object.values(database.properties).filter((property) => property.type === "title");
      assert.deepEqual(titles.map((property) => property.name), [titleName]);
    });
  }

  it("retrieves a database by its id without dashes", async () => {
    const database = await notion.databases.retrieve({ database_id: byTitle("Notes").id.replaceAll("-", "") });
    assert.equal(database.id, byTitle("Notes").id);
  });

  it("answers an unknown database with object_not_found and a malformed id with validation_error", async () => {
    const missing = await refusal(notion.databases.retrieve({ database_id: "00000000-0000-4000-8000-000000000000" }));
    assert.equal(missing.status, 404);
    assert.equal(missing.code, APIErrorCode.ObjectNotFound);
    const malformed = await refusal(notion.databases.retrieve({ database_id: "not-an-id" }));
    assert.equal(malformed.code, APIErrorCode.ValidationError);
  });

  it("creates a page, keeps it and lists it in the search", async () => {
    const children = [paragraph("first line"), bullet("Fruit", [bullet("apples")])];
    const page = await notion.pages.create(pageBody(byTitle("Notes"), { properties: { Name: { title: [text("Shopping")] } }, children }));
    assert.equal(page.object, "page");
    assert.equal(page.parent.database_id, byTitle("Notes").id);
    assert.equal(page.properties.Name.title[0].plain_text, "Shopping");

    const kept = ctx.services.state.pages.find((candidate) => candidate.id === page.id);
    assert.equal(kept.title, "Shopping");
    assert.deepEqual(kept.children, children);
    const pages = await notion.search({ filter: { property: "object", value: "page" } });
    assert.ok(pages.results.some((result) => result.id === page.id));
  });

  it("creates an untitled page when no title property is given", async () => {
    const page = await notion.pages.create(pageBody(byTitle("Tasks"), { properties: {} }));
    assert.deepEqual(page.properties.Task.title, []);
  });

  const propertyRefusals = [
    { name: "a title under a plain-text property", database: "Journal", properties: { Name: { title: [text("x")] } }, message: "Name is expected to be rich_text." },
    { name: "a property the database lacks", database: "Tasks", properties: { Name: { title: [text("x")] } }, message: "Name is not a property that exists." },
  ];
  for (const { name, database, properties, message } of propertyRefusals) {
    it(`refuses ${name}`, async () => {
      const error = await refusal(notion.pages.create(pageBody(byTitle(database), { properties })));
      assert.equal(error.status, 400);
      assert.equal(error.code, APIErrorCode.ValidationError);
      assert.equal(error.message, message);
    });
  }

  it("refuses a page in a trashed or unknown database", async () => {
    const trashed = await refusal(notion.pages.create(pageBody(byTitle("Old notes"))));
    assert.equal(trashed.code, APIErrorCode.ValidationError);
    const unknown = await refusal(notion.pages.create(pageBody({ id: "00000000-0000-4000-8000-000000000000" })));
    assert.equal(unknown.code, APIErrorCode.ObjectNotFound);
  });

  const nest = (depth) => (depth === 0 ? bullet("leaf") : bullet(`level ${depth}`, [nest(depth - 1)]));
  const limits = [
    { name: "rich text of 2000 characters", children: [paragraph("x".repeat(2000))], accepted: true },
    { name: "rich text of 2001 characters", children: [paragraph("x".repeat(2001))], accepted: false, path: "body.children[0].paragraph.rich_text[0].text.content.length" },
    { name: "a long heading", children: [{ type: "heading_2", heading_2: { rich_text: [text("x".repeat(2001))] } }], accepted: false, path: "heading_2.rich_text[0].text.content.length" },
    { name: "long text in a nested item", children: [bullet("a", [bullet("y".repeat(2001))])], accepted: false, path: "body.children[0].bulleted_list_item.children[0].bulleted_list_item.rich_text[0]" },
    { name: "a title of 2001 characters", properties: { Name: { title: [text("t".repeat(2001))] } }, accepted: false, path: "body.properties.Name.title[0].text.content.length" },
    { name: "100 children", children: Array.from({ length: 100 }, (_, i) => paragraph(`p${i}`)), accepted: true },
    { name: "101 children", children: Array.from({ length: 101 }, (_, i) => paragraph(`p${i}`)), accepted: false, path: "body.children.length" },
    { name: "101 nested children", children: [bullet("a", Array.from({ length: 101 }, (_, i) => bullet(`b${i}`)))], accepted: false, path: "bulleted_list_item.children.length" },
    { name: "101 rich text items", children: [{ type: "paragraph", paragraph: { rich_text: Array.from({ length: 101 }, () => text("w")) } }], accepted: false, path: "paragraph.rich_text.length" },
    { name: "two levels of nested children", children: [nest(2)], accepted: true },
    { name: "three levels of nested children", children: [nest(3)], accepted: false, path: "children[0].bulleted_list_item.children[0].bulleted_list_item.children should be not present" },
    { name: "a block of an unknown type", children: [{ type: "hologram", hologram: {} }], accepted: false, path: "body.children[0].type" },
    { name: "a link of 2001 characters", children: [{ type: "paragraph", paragraph: { rich_text: [{ type: "text", text: { content: "l", link: { url: `https://e.example/${"u".repeat(1990)}` } } }] } }], accepted: false, path: "text.link.url.length" },
    { name: "1000 blocks", children: Array.from({ length: 10 }, (_, i) => bullet(`b${i}`, Array.from({ length: 99 }, (_, j) => bullet(`c${j}`)))), accepted: true },
    { name: "1001 blocks", children: Array.from({ length: 11 }, (_, i) => bullet(`b${i}`, Array.from({ length: 90 }, (_, j) => bullet(`c${j}`)))), accepted: false, path: "body.children should be at most `1000` blocks in one request" },
    { name: "a divider", children: [{ type: "divider", divider: {} }], accepted: true },
    { name: "a python code block", children: [{ type: "code", code: { rich_text: [text("pass")], language: "python" } }], accepted: true },
    ...["py", undefined].map((language) => ({
      name: `a code block in ${JSON.stringify(language)}`,
      children: [{ type: "code", code: { rich_text: [text("pass")], language } }],
      accepted: false,
      path: "body.children[0].code.language should be `\"abap\"`",
    })),
    { name: "a web link", children: [{ type: "paragraph", paragraph: { rich_text: [{ type: "text", text: { content: "l", link: { url: "http://e.example/a" } } }] } }], accepted: true },
    ...["/notes/5", "#", "", "notes.html", "mailto:ann@example.com", "tel:+15550100", "ftp://files.example/a"].map((url) => ({
      name: `a link to ${JSON.stringify(url)}`,
      children: [{ type: "paragraph", paragraph: { rich_text: [{ type: "text", text: { content: "l", link: { url } } }] } }],
      accepted: false,
      message: "Invalid URL for link.",
    })),
    {
      name: "a body over 500 KB",
      children: Array.from({ length: 30 }, () => ({ type: "paragraph", paragraph: { rich_text: Array.from({ length: 10 }, () => text("k".repeat(2000))) } })),
      accepted: false,
      status: 413,
      message: "Request body too large: ",
    },
  ];
  for (const { name, children, properties, accepted, path, message, status = 400 } of limits) {
    it(`${accepted ? "accepts" : "refuses"} ${name}`, async () => {
      const request = notion.pages.create(pageBody(byTitle("Notes"), { children, ...(properties ? { properties } : {}) }));
      if (accepted) {
        assert.equal((await request).object, "page");
        return;
      }
      const error = await refusal(request);
      assert.equal(error.status, status);
      assert.equal(error.code, APIErrorCode.ValidationError);
      assert.ok(error.message.startsWith(message ?? "body failed validation: "), error.message);
      if (path) assert.ok(error.message.includes(path), error.message);
    });
  }

  it("answers the program's own request form, Content-Type on the GET included", async () => {
    const response = await fetch(`${ctx.services.url}/https://api.notion.com/v1/databases/${byTitle("Notes").id}`, {
      headers: { Authorization: `Bearer ${token}`, "Notion-Version": "2022-06-28", "Content-Type": "application/json" },
    });
    assert.equal(response.status, 200);
    assert.equal((await response.json()).object, "database");
  });
});

describe("Notion request checks", () => {
  const ctx = useServices();
  let token;
  before(async () => {
    token = (await signIn(ctx.services.url)).fields.provider_token;
  });

  async function rawSearch(headers, body = '{"filter":{"property":"object","value":"database"}}') {
    const response = await fetch(`${ctx.services.url}/https://api.notion.com/v1/search`, { method: "POST", headers, body });
    return { status: response.status, body: await response.json() };
  }

  it("refuses a token it never issued and a missing one", async () => {
    const error = await refusal(notionClient(ctx.services.url, "ntn_made_up").search({}));
    assert.equal(error.status, 401);
    assert.equal(error.code, APIErrorCode.Unauthorized);
    const missing = await rawSearch({ "Notion-Version": "2022-06-28", "Content-Type": "application/json" });
    assert.deepEqual({ status: missing.status, code: missing.body.code }, { status: 401, code: "unauthorized" });
  });

  it("refuses a missing or other Notion-Version", async () => {
    const missing = await rawSearch({ Authorization: `Bearer ${token}`, "Content-Type": "application/json" });
    assert.equal(missing.status, 400);
    assert.equal(missing.body.code, "missing_version");
    const other = await refusal(notionClient(ctx.services.url, token, "2025-09-03").search({}));
    assert.equal(other.status, 400);
    assert.equal(other.code, APIErrorCode.ValidationError);
  });

  it("refuses a body that is not JSON and a path it does not serve", async () => {
    const headers = { Authorization: `Bearer ${token}`, "Notion-Version": "2022-06-28", "Content-Type": "application/json" };
    const broken = await rawSearch(headers, "{");
    assert.deepEqual({ status: broken.status, code: broken.body.code }, { status: 400, code: "invalid_json" });
    const response = await fetch(`${ctx.services.url}/https://api.notion.com/v1/users/abc`, { headers });
    assert.equal(response.status, 400);
    assert.equal((await response.json()).code, "invalid_request_url");
  });

  it("gives every error in Notion's shape", async () => {
    const { body } = await rawSearch({});
    assert.deepEqual(Object.keys(body).sort(), ["code", "message", "object", "request_id", "status"]);
    assert.equal(body.object, "error");
    assert.equal(body.status, 401);
  });
});

describe("Notion's block children", () => {
  const ctx = useServices();
  let notion;
  before(async () => {
    notion = notionClient(ctx.services.url, (await signIn(ctx.services.url)).fields.provider_token);
  });

  const paragraphs = (from, count) => Array.from({ length: count }, (_, i) => paragraph(`p${from + i}`));
  const contentOf = (block) => block[block.type].rich_text.map((item) => item.plain_text).join("");

  it("appends in order and reads a page back list by list, 100 at a time", async () => {
    const page = await notion.pages.create(pageBody(byTitle("Notes"), { children: paragraphs(0, 100) }));
    const appended = await notion.blocks.children.append({ block_id: page.id, children: [...paragraphs(100, 49), bullet("Fruit", [bullet("apples")])] });
    assert.equal(appended.results.length, 50);
    assert.deepEqual(appended.results.map((block) => block.parent), Array(50).fill({ type: "page_id", page_id: page.id }));
    assert.equal(appended.results.at(-1).has_children, true);

    const first = await notion.blocks.children.list({ block_id: page.id });
    assert.equal(first.results.length, 100);
    assert.equal(first.has_more, true);
    const second = await notion.blocks.children.list({ block_id: page.id, start_cursor: first.next_cursor });
    assert.deepEqual({ count: second.results.length, has_more: second.has_more, next_cursor: second.next_cursor }, { count: 50, has_more: false, next_cursor: null });
    const all = [...first.results, ...second.results];
    assert.deepEqual(all.slice(0, 149).map(contentOf), paragraphs(0, 149).map((block) => block.paragraph.rich_text[0].text.content));

    const fruit = all.at(-1);
    const nested = await notion.blocks.children.list({ block_id: fruit.id });
    assert.deepEqual(nested.results.map(contentOf), ["apples"]);
    assert.deepEqual(nested.results[0].parent, { type: "block_id", block_id: fruit.id });
    // Deeper content is appended to a block that exists.
    await notion.blocks.children.append({ block_id: nested.results[0].id, children: [bullet("green")] });
    const deeper = await notion.blocks.children.list({ block_id: nested.results[0].id });
    assert.deepEqual(deeper.results.map(contentOf), ["green"]);
  });

  it("holds an append to the same limits as a page creation", async () => {
    const page = await notion.pages.create(pageBody(byTitle("Notes")));
    const tooMany = await refusal(notion.blocks.children.append({ block_id: page.id, children: paragraphs(0, 101) }));
    assert.equal(tooMany.code, APIErrorCode.ValidationError);
    const badLink = await refusal(notion.blocks.children.append({
      block_id: page.id,
      children: [{ type: "paragraph", paragraph: { rich_text: [{ type: "text", text: { content: "l", link: { url: "/relative" } } }] } }],
    }));
    assert.equal(badLink.message, "Invalid URL for link.");
    assert.deepEqual((await notion.blocks.children.list({ block_id: page.id })).results, []);
  });

  it("keeps pages to the user who made them, retrieves them, and refuses appends to a trashed page", async () => {
    const page = await notion.pages.create(pageBody(byTitle("Notes"), { children: paragraphs(0, 1) }));
    const stranger = notionClient(ctx.services.url, (await signIn(ctx.services.url, { email: "eve@jotspark.test" })).fields.provider_token);
    const hidden = await refusal(stranger.blocks.children.list({ block_id: page.id }));
    assert.equal(hidden.code, APIErrorCode.ObjectNotFound);
    const missing = await refusal(notion.blocks.children.append({ block_id: "00000000-0000-4000-8000-000000000000", children: [] }));
    assert.equal(missing.code, APIErrorCode.ObjectNotFound);

    assert.equal((await refusal(stranger.pages.retrieve({ page_id: page.id }))).code, APIErrorCode.ObjectNotFound);
    assert.equal((await notion.pages.retrieve({ page_id: page.id })).in_trash, false);
    const trashed = await notion.pages.update({ page_id: page.id, archived: true });
    assert.equal(trashed.in_trash, true);
    assert.equal((await notion.pages.retrieve({ page_id: page.id })).archived, true);
    const refused = await refusal(notion.blocks.children.append({ block_id: page.id, children: paragraphs(1, 1) }));
    assert.equal(refused.code, APIErrorCode.ValidationError);
  });
});

describe("Notion's database query", () => {
  const ctx = useServices();
  let notion;
  let other;
  const tasks = byTitle("Tasks");
  const query = (client, database, body) => client.request({ path: `databases/${database.id}/query`, method: "post", body });
  const made = async (client, title, database = tasks) =>
    client.pages.create(pageBody(database, { properties: { [database === tasks ? "Task" : "Name"]: { title: [text(title)] } } }));
  before(async () => {
    notion = notionClient(ctx.services.url, (await signIn(ctx.services.url)).fields.provider_token);
    other = notionClient(ctx.services.url, (await signIn(ctx.services.url, { email: "someone-else@example.com" })).fields.provider_token);
  });

  it("keeps created times to the minute, as Notion does", async () => {
    const page = await made(notion, "timed");
    assert.match(page.created_time, /:00\.000Z$/);
  });

  it("finds the caller's pages of the database by created_time and title, newest first, trashed ones left out", async () => {
    const since = new Date(Math.floor(Date.now() / 60_000) * 60_000).toISOString();
    const first = await made(notion, "Buy milk");
    const second = await made(notion, "Buy milk");
    await made(notion, "Buy bread");
    await made(notion, "Buy milk", byTitle("Notes"));
    await made(other, "Buy milk");
    const trashed = await made(notion, "Buy milk");
    await notion.pages.update({ page_id: trashed.id, archived: true });

    const filter = { and: [{ timestamp: "created_time", created_time: { on_or_after: since } }, { property: "Task", title: { equals: "Buy milk" } }] };
    const found = await query(notion, tasks, { filter, sorts: [{ timestamp: "created_time", direction: "descending" }] });
    assert.equal(found.object, "list");
    assert.equal(found.type, "page_or_database");
    assert.deepEqual(found.results.map((page) => page.id).sort(), [first.id, second.id].sort());
    assert.equal(found.has_more, false);

    const later = { timestamp: "created_time", created_time: { after: new Date(Date.now() + 60_000).toISOString() } };
    assert.deepEqual((await query(notion, tasks, { filter: later })).results, []);
    const empty = await made(notion, "");
    const untitled = await query(notion, tasks, { filter: { property: "title", title: { is_empty: true } } });
    assert.deepEqual(untitled.results.map((page) => page.id), [empty.id]);
  });

  it("answers a query page by page", async () => {
    for (const index of [1, 2, 3]) await made(notion, `paged ${index}`);
    const filter = { property: "Task", title: { starts_with: "paged" } };
    const sorts = [{ property: "Task", direction: "ascending" }];
    const first = await query(notion, tasks, { filter, sorts, page_size: 2 });
    assert.deepEqual(first.results.map((page) => page.properties.Task.title[0].plain_text), ["paged 1", "paged 2"]);
    assert.equal(first.has_more, true);
    const rest = await query(notion, tasks, { filter, sorts, page_size: 2, start_cursor: first.next_cursor });
    assert.deepEqual(rest.results.map((page) => page.properties.Task.title[0].plain_text), ["paged 3"]);
  });

  const refused = [
    { name: "a timestamp Notion does not filter", filter: { timestamp: "deleted_time", deleted_time: { after: "2024-01-01" } } },
    { name: "a date that is no date", filter: { timestamp: "created_time", created_time: { on_or_after: "yesterday" } } },
    { name: "a condition Notion does not know", filter: { property: "Task", title: { sounds_like: "milk" } } },
    { name: "a property the database lacks", filter: { property: "Name", title: { equals: "milk" } } },
    { name: "a title filter on a checkbox", filter: { property: "Done", title: { equals: "milk" } } },
  ];
  for (const { name, filter } of refused) {
    it(`refuses ${name}`, async () => {
      const error = await refusal(query(notion, tasks, { filter }));
      assert.equal(error.status, 400);
      assert.equal(error.code, APIErrorCode.ValidationError);
    });
  }
});
