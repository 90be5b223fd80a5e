// Where the sign-in may send the browser back to: the program's own scheme, or a loopback page
// (browser tests). Anything else would make the stand-in an open redirect.
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

export function isAllowedRedirect(target) {
  let url;
  try {
    url = new URL(target);
  } catch {
    return false;
  }
  if (url.protocol === "jotspark:") return true;
  return url.protocol === "http:" && LOOPBACK_HOSTS.has(url.hostname) && url.username === "" && url.password === "";
}

/** The callback address with the given fields as the fragment (any fragment it had is replaced). */
export function withFragment(target, fields) {
  const base = target.split("#")[0];
  return `${base}#${new URLSearchParams(fields).toString()}`;
}
