// Script run in a page through the inspector, which evaluates only synchronous expressions.
import { waitFor } from './wait.js';

// Runs async `expression` in the page and resolves with its value (JSON), or rejects with its error.
export async function evaluateAsync(page, expression) {
  const key = `__e2e_${Date.now()}_${Math.random().toString(36).slice(2)}`;
  await page.evaluate(`(Promise.resolve().then(() => ${expression}).then(
    (value) => { window.${key} = { value: JSON.stringify(value ?? null) }; },
    (error) => { window.${key} = { error: String(error) }; }), true)`);
  const settled = await waitFor(() => page.evaluate(`window.${key}`), { what: expression });
  if (settled.error !== undefined) throw new Error(`${expression}: ${settled.error}`);
  return JSON.parse(settled.value);
}
