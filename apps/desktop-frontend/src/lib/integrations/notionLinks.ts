import { TEXT_LENGTH_LIMIT } from "./notionText";

// Notion takes only absolute http and https addresses as links; anything else the editor lets
// through (relative, "#", empty, mailto: and the like) goes as plain text.
export function isSendableLinkAddress(href: unknown): href is string {
  if (typeof href !== "string" || href.length > TEXT_LENGTH_LIMIT) return false;
  try {
    const { protocol } = new URL(href);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

// Schemes whose address means something to a reader without the scheme in front.
const SHOWN_WITHOUT_SCHEME = new Set(["mailto", "tel", "sms", "callto", "xmpp"]);
// Schemes whose address is kept in full.
const SHOWN_WHOLE = new Set(["ftp", "ftps", "http", "https"]);

const SCHEME = /^([a-z][a-z0-9+.-]*):/i;

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// Spaces, case and a telephone number's separators do not change what an address says.
function comparable(text: string): string {
  return text.toLowerCase().replace(/[\s\-.()/]/g, "");
}

/**
 * The address of a link that cannot go to Notion as a link, as it is kept beside the link's text
 * ("text (address)"); undefined when the link is sent as one, when the text already shows the
 * address, or when the address only means something inside the note (relative, "#…", "cid:").
 */
export function addressKeptAsText(href: unknown, text: string): string | undefined {
  if (isSendableLinkAddress(href) || typeof href !== "string") return undefined;
  const scheme = SCHEME.exec(href)?.[1]?.toLowerCase();
  if (scheme === undefined) return undefined;
  let shown: string;
  if (SHOWN_WITHOUT_SCHEME.has(scheme)) shown = decoded(href.slice(scheme.length + 1));
  else if (SHOWN_WHOLE.has(scheme)) shown = href;
  else return undefined;
  if (shown === "" || comparable(text).includes(comparable(shown))) return undefined;
  return shown;
}
