// Script run in a page through the inspector, which evaluates only synchronous expressions.
import { waitFor } from './wait.js';

// Runs async `expression` in the page and resolves with its value (JSON; undefined stays
// undefined), or rejects with its error. The result lands under a key of its own, so calls may
// overlap.
export async function evaluateAsync(page, expression, { timeoutMs = 30000 } = {}) {
  const key = `__e2e_${Date.now()}_${Math.random().toString(36).slice(2)}`;
  await page.evaluate(`(Promise.resolve().then(() => ${expression}).then(
    (value) => { window.${key} = { value: JSON.stringify(value) }; },
    (error) => { window.${key} = { error: String(error) }; }), true)`);
  const what = expression.slice(0, 200);
  const settled = await waitFor(() => page.evaluate(`window.${key}`), { timeoutMs, what });
  await page.evaluate(`delete window.${key}`);
  if (settled.error !== undefined) throw new Error(`${what}: ${settled.error}`);
  return settled.value === undefined ? undefined : JSON.parse(settled.value);
}
