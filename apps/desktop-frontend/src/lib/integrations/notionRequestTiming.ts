// How long the program waits on Notion. Every request (its answer read whole) ends within
// NOTION_REQUEST_TIME_LIMIT_MS. A request that Notion's rate limit refused (429, not carried
// out) is made again after the wait its Retry-After names, at most RATE_LIMIT_RETRIES times and
// for at most RATE_LIMIT_TOTAL_WAIT_MS of waiting in all.
export const NOTION_REQUEST_TIME_LIMIT_MS = 30_000;
export const RATE_LIMIT_RETRIES = 5;
export const RATE_LIMIT_TOTAL_WAIT_MS = 60_000;
