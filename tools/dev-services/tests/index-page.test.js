import assert from "node:assert/strict";
import { before, describe, it } from "node:test";
import { SEEDED_DATABASES } from "../src/notion/seed.js";
import { notionClient, signIn, useServices } from "./helpers.js";

const HOSTILE = `<script>alert("x")</script> & <img src=x onerror=alert(1)>`;

describe("the index page", () => {
  const ctx = useServices();
  before(async () => {
    const { fields } = await signIn(ctx.services.url);
    const notion = notionClient(ctx.services.url, fields.provider_token);
    const text = (content) => [{ type: "text", text: { content } }];
    await notion.pages.create({
      parent: { type: "database_id", database_id: SEEDED_DATABASES[0].id },
      properties: { Name: { title: text(HOSTILE) } },
      children: [
        { type: "paragraph", paragraph: { rich_text: text(`body ${HOSTILE}`) } },
        { type: "bulleted_list_item", bulleted_list_item: { rich_text: text("outer"), children: [{ type: "bulleted_list_item", bulleted_list_item: { rich_text: text("inner") } }] } },
      ],
    });
    await notion.pages.create({ parent: { type: "database_id", database_id: SEEDED_DATABASES[0].id }, properties: { Name: { title: text("Second note") } } });
  });

  it("lists the created pages, newest first, with their database and blocks", async () => {
    const response = await fetch(`${ctx.services.url}/`);
    assert.equal(response.status, 200);
    assert.match(response.headers.get("content-type"), /text\/html/);
    const html = await response.text();
    assert.ok(html.indexOf("Second note") < html.indexOf("&lt;script&gt;"), "newest page first");
    assert.match(html, new RegExp(SEEDED_DATABASES[0].title));
    assert.match(html, /outer<ul><li><span class="type">bulleted_list_item<\/span> inner/);
  });

  it("escapes every text that came with a request", async () => {
    const html = await (await fetch(`${ctx.services.url}/`)).text();
    assert.doesNotMatch(html, /<script>/);
    assert.doesNotMatch(html, /<img/);
    assert.match(html, /&lt;script&gt;alert\(&quot;x&quot;\)&lt;\/script&gt; &amp; &lt;img src=x onerror=alert\(1\)&gt;/);
  });

  it("lists the pages as JSON for tools", async () => {
    const pages = await (await fetch(`${ctx.services.url}/__control/pages`)).json();
    assert.deepEqual(pages.map((page) => page.title), [HOSTILE, "Second note"]);
  });
});
