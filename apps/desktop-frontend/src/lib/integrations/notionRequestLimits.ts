import type { PageBlock } from "./notionBlocks";

// What Notion takes in one request: at most 100 blocks in any children list, children nested
// at most two levels below the blocks the request carries, 1000 blocks and 500 KB in all. The
// byte budget keeps a margin under Notion's limit for the rest of the body.
export const REQUEST_LIMITS = { listLength: 100, nesting: 2, blocks: 1000, bytes: 450_000 } as const;

export interface Batch {
  // The blocks this request carries, in order.
  blocks: PageBlock[];
  // Blocks of `blocks` sent without their children, which follow once the block exists.
  deferred: { index: number; children: PageBlock[] }[];
  // The blocks for later requests.
  rest: PageBlock[];
}

const encoder = new TextEncoder();

export function jsonBytes(value: unknown): number {
  return encoder.encode(JSON.stringify(value)).length;
}

function bodyOf(block: PageBlock): { children?: PageBlock[] } {
  return (block as unknown as Record<string, { children?: PageBlock[] }>)[block.type];
}

export function childrenOf(block: PageBlock): PageBlock[] {
  return bodyOf(block).children ?? [];
}

function withoutChildren(block: PageBlock): PageBlock {
  const { children: _children, ...body } = bodyOf(block);
  return { ...block, [block.type]: body } as PageBlock;
}

function blockCount(block: PageBlock): number {
  return childrenOf(block).reduce((sum, child) => sum + blockCount(child), 1);
}

// Whether the block goes whole into a request in which it stands `level` levels down.
function shapeFits(block: PageBlock, level: number): boolean {
  const children = childrenOf(block);
  if (children.length === 0) return true;
  if (level >= REQUEST_LIMITS.nesting || children.length > REQUEST_LIMITS.listLength) return false;
  return children.every((child) => shapeFits(child, level + 1));
}

/**
 * Takes the leading blocks that one request can carry within `byteBudget` (the bytes left for
 * the children list). With `mayDefer`, a block that cannot go whole is sent without its
 * children (the caller appends them to it afterwards); without it, the batch ends before such a
 * block, since the caller could not learn the block's id.
 */
export function nextBatch(blocks: PageBlock[], byteBudget: number, mayDefer: boolean): Batch {
  const batch: Batch = { blocks: [], deferred: [], rest: [] };
  let count = 0;
  let bytes = 2;
  let taken = 0;
  const fits = (block: PageBlock) =>
    count + blockCount(block) <= REQUEST_LIMITS.blocks && bytes + jsonBytes(block) + 1 <= byteBudget;
  for (const block of blocks) {
    if (batch.blocks.length === REQUEST_LIMITS.listLength) break;
    let whole = shapeFits(block, 0);
    let candidate = whole ? block : withoutChildren(block);
    if (!fits(candidate) && batch.blocks.length > 0) break;
    if (!fits(candidate) && whole) {
      whole = false;
      candidate = withoutChildren(block);
    }
    if (!whole && !mayDefer) break;
    batch.blocks.push(candidate);
    if (!whole) batch.deferred.push({ index: batch.blocks.length - 1, children: childrenOf(block) });
    count += blockCount(candidate);
    bytes += jsonBytes(candidate) + 1;
    taken += 1;
  }
  batch.rest = blocks.slice(taken);
  return batch;
}
