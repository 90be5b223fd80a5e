// Reads a page of the Notion stand-in back the way a person sees it: every block, nested, in order,
// with each text item's marks and link.

export type TextItem = { text?: { content?: string; link?: { url: string } | null }; annotations?: Record<string, unknown> };

export type TextShape = { content: string; link: string | null; bold: boolean; italic: boolean; strikethrough: boolean; code: boolean };

export type BlockShape = { type: string; text: TextShape[]; language?: unknown; checked?: unknown; children: BlockShape[] };

type AnyBlock = { type: string; has_children?: boolean; id?: string } & Record<string, unknown>;

export function textShape(items: TextItem[]): TextShape[] {
  return items.map((item) => ({
    content: item.text?.content ?? "",
    link: item.text?.link?.url ?? null,
    bold: item.annotations?.bold === true,
    italic: item.annotations?.italic === true,
    strikethrough: item.annotations?.strikethrough === true,
    code: item.annotations?.code === true,
  }));
}

// `notionUrl` is the base the page's requests go to; `token` the user's Notion access token.
export async function readBack(notionUrl: string, token: string, id: string): Promise<BlockShape[]> {
  const get = async (path: string) => {
    const response = await fetch(`${notionUrl}${path}`, { headers: { Authorization: `Bearer ${token}`, "Notion-Version": "2022-06-28" } });
    if (response.status !== 200) throw new Error(`GET ${path} answered ${response.status}: ${await response.text()}`);
    return (await response.json()) as { results: AnyBlock[]; next_cursor: string | null };
  };
  const blocks: AnyBlock[] = [];
  let cursor: string | null = null;
  do {
    const list = await get(`/v1/blocks/${id}/children${cursor ? `?start_cursor=${cursor}` : ""}`);
    blocks.push(...list.results);
    cursor = list.next_cursor;
  } while (cursor);
  return Promise.all(
    blocks.map(async (block) => {
      const body = block[block.type] as { rich_text?: TextItem[]; checked?: unknown; language?: unknown };
      return {
        type: block.type,
        text: textShape(body.rich_text ?? []),
        language: body.language,
        checked: body.checked,
        children: block.has_children ? await readBack(notionUrl, token, block.id!) : [],
      };
    }),
  );
}

// The shape as lines, one per block, indented by nesting: "type(language) [x]: text", where an
// item's text is written `code`, **bold**, _italic_, ~~struck~~ and [linked](address).
export function pageLines(blocks: BlockShape[], depth = 0): string[] {
  return blocks.flatMap((block) => {
    const text = block.text
      .map((item) => {
        let shown = item.content;
        if (item.code) shown = `\`${shown}\``;
        if (item.bold) shown = `**${shown}**`;
        if (item.italic) shown = `_${shown}_`;
        if (item.strikethrough) shown = `~~${shown}~~`;
        return item.link === null ? shown : `[${shown}](${item.link})`;
      })
      .join("");
    const language = typeof block.language === "string" ? `(${block.language})` : "";
    const checked = typeof block.checked === "boolean" ? ` [${block.checked ? "x" : " "}]` : "";
    return [`${"  ".repeat(depth)}${block.type}${language}${checked}: ${text}`, ...pageLines(block.children, depth + 1)];
  });
}
