// The blocks of created pages, kept flat with their parents so that pages can be appended to
// and read back child list by child list, as Notion's block endpoints do.
import { randomUUID } from "node:crypto";
import { BOT, richTextOut } from "./objects.js";

/** A block's body as Notion answers with it: rich text in its answer form, no children. */
function bodyOut(body) {
  const { children: _children, ...rest } = body ?? {};
  return rest.rich_text === undefined ? rest : { ...rest, rich_text: rest.rich_text.map(richTextOut) };
}

export function createBlockStore(state) {
  function childrenOf(parentId) {
    return state.blocks.filter((block) => block.parent_id === parentId);
  }

  function find(id) {
    return state.blocks.find((block) => block.id === id);
  }

  /**
   * Adds request blocks (with their nested children) at the end of `parentId`'s children.
   * `parent` is Notion's parent object of the top-level blocks; `pageId` the page they belong to.
   * Returns the records of the top-level blocks.
   */
  function append(parent, parentId, pageId, blocks) {
    const created = new Date().toISOString();
    return blocks.map((block) => {
      const type = block.type ?? Object.keys(block).find((key) => key !== "object");
      const record = { id: randomUUID(), parent, parent_id: parentId, page_id: pageId, type, body: bodyOut(block[type]), created_time: created };
      state.blocks.push(record);
      append({ type: "block_id", block_id: record.id }, record.id, pageId, block[type]?.children ?? []);
      return record;
    });
  }

  function blockObject(record) {
    return {
      object: "block",
      id: record.id,
      parent: record.parent,
      created_time: record.created_time,
      last_edited_time: record.created_time,
      created_by: BOT,
      last_edited_by: BOT,
      has_children: childrenOf(record.id).length > 0,
      archived: false,
      in_trash: false,
      type: record.type,
      [record.type]: record.body,
    };
  }

  /** The blocks under `parentId` in the request form, nested, for the stand-in's own page. */
  function tree(parentId) {
    return childrenOf(parentId).map((record) => {
      const children = tree(record.id);
      return { type: record.type, [record.type]: children.length > 0 ? { ...record.body, children } : record.body };
    });
  }

  return { childrenOf, find, append, blockObject, tree };
}
