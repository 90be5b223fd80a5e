// Browsers ignore white space and control characters inside a scheme ("java\tscript:"),
// so they are taken out before the scheme is looked at.
const IGNORED_CHARACTERS = /[\p{White_Space}\p{Cc}]/gu;

const ALLOWED_SCHEMES = ["http", "https", "ftp", "ftps", "mailto", "tel", "callto", "sms", "cid", "xmpp"];

// An allowed scheme, or no scheme at all: a first character that is not a letter, or a leading
// run of scheme letters that is not closed by ":".
const ALLOWED_ADDRESS = new RegExp(`^(?:(?:${ALLOWED_SCHEMES.join("|")}):|[^a-z]|[a-z+.\\-]+(?:[^a-z+.\\-:]|$))`, "i");

// Whether a link address may stand in a note. Anything else (javascript:, data:, file:, …)
// must never become a clickable link.
export function isAllowedLinkAddress(address: string | null | undefined): boolean {
  if (!address) return true;
  const cleaned = address.replace(IGNORED_CHARACTERS, "");
  return cleaned === "" || ALLOWED_ADDRESS.test(cleaned);
}
