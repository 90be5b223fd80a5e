import { escapeHtml } from "../html.js";

export const DEFAULT_EMAIL = "dev@jotspark.test";

/** The page the browser shows in place of Notion's consent screen. */
export function signInPage({ provider, redirectTo }) {
  return `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Sign in with Notion (local stand-in)</title>
<style>
  body { font-family: sans-serif; max-width: 28rem; margin: 4rem auto; color: #222; }
  label, input, button { display: block; font-size: 1rem; }
  input { width: 100%; padding: .4rem; margin: .3rem 0 1rem; box-sizing: border-box; }
  button { padding: .5rem 1.2rem; margin-right: .5rem; display: inline-block; }
  .target { color: #555; word-break: break-all; font-size: .9rem; }
</style></head>
<body>
  <h1>Sign in with Notion</h1>
  <p>This is the local stand-in of the hosted sign-in. Continue signs you in as the account below and
  returns to:</p>
  <p class="target">${escapeHtml(redirectTo)}</p>
  <form method="post" action="/auth/v1/authorize">
    <input type="hidden" name="provider" value="${escapeHtml(provider)}">
    <input type="hidden" name="redirect_to" value="${escapeHtml(redirectTo)}">
    <label for="email">Account e-mail</label>
    <input id="email" name="email" type="email" value="${escapeHtml(DEFAULT_EMAIL)}" required>
    <button type="submit" name="action" value="continue">Continue</button>
    <button type="submit" name="action" value="cancel" formnovalidate>Cancel</button>
  </form>
</body>
</html>
`;
}

export function signInErrorPage(message) {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Sign-in refused</title></head>
<body><h1>Sign-in refused</h1><p>${escapeHtml(message)}</p></body></html>
`;
}
