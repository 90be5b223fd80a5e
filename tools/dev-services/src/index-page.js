// The stand-in's front page: the Notion pages created so far, newest first, so a person can
// see a note arrive.
import { escapeHtml } from "./html.js";
import { plainText } from "./notion/objects.js";
import { SEEDED_DATABASES } from "./notion/seed.js";

function blockList(blocks) {
  if (!Array.isArray(blocks) || blocks.length === 0) return "";
  const items = blocks.map((block) => {
    const body = block?.[block?.type] ?? {};
    return `<li><span class="type">${escapeHtml(block?.type)}</span> ${escapeHtml(plainText(body.rich_text))}${blockList(body.children)}</li>`;
  });
  return `<ul>${items.join("")}</ul>`;
}

function pageEntry(page, tree) {
  const blocks = tree(page.id);
  const database = SEEDED_DATABASES.find((candidate) => candidate.id === page.database_id);
  return `<article>
  <h2>${page.title === "" ? "<em>Untitled</em>" : escapeHtml(page.title)}</h2>
  <p class="meta">${escapeHtml(database?.title ?? page.database_id)} · ${escapeHtml(page.created_time)}</p>
  ${blockList(blocks.length > 0 ? blocks : page.children)}
</article>`;
}

/** `tree(pageId)` gives a page's blocks, nested. */
export function indexPage(pages, tree) {
  const entries = pages.length === 0 ? "<p>No pages yet.</p>" : [...pages].reverse().map((page) => pageEntry(page, tree)).join("\n");
  return `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Jotspark local services</title>
<style>
  body { font-family: sans-serif; max-width: 48rem; margin: 2rem auto; color: #222; }
  article { border-top: 1px solid #ddd; padding: .5rem 0; }
  .meta { color: #666; font-size: .9rem; }
  .type { color: #888; font-size: .8rem; }
</style></head>
<body>
  <h1>Notion pages received</h1>
  ${entries}
</body>
</html>
`;
}
