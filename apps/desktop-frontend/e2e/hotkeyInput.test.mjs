// The key recorder with a real keyboard, focus and mouse: physical key codes, held keys, and a
// press on its buttons that must not take the focus (and so save) before the button acts.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { openModulePage } from "./support/modulePage.mjs";

const recorder = fileURLToPath(new URL("../src/components/HotkeyInput.tsx", import.meta.url));

const source = `
  import { createRoot } from "react-dom/client";
  import { HotkeyInput } from ${JSON.stringify(recorder)};
  window.saved = [];
  createRoot(document.getElementById("root")).render(
    <>
      <HotkeyInput label="Quick capture shortcut" initialHotkey={["Alt", "Space"]} onSave={(keys) => window.saved.push(keys)} />
      <button type="button">elsewhere</button>
    </>,
  );
  window.rendered = true;
`;

const caps = (page) => page.locator("kbd").allTextContents();
const saved = (page) => page.evaluate(() => window.saved);

test("the key recorder in a browser", async (t) => {
  const { page } = await openModulePage(t, source, () => window.rendered && document.querySelector("kbd"));
  const field = page.getByLabel("Quick capture shortcut");
  assert.deepEqual(await caps(page), ["Alt", "Space"]);

  await t.test("records the physical keys pressed, a held key once", async () => {
    await field.click();
    await page.keyboard.press("Backspace");
    await page.keyboard.down("Control");
    await page.keyboard.down("KeyK");
    // Held down: the browser repeats the key.
    await page.keyboard.down("KeyK");
    await page.keyboard.up("KeyK");
    await page.keyboard.up("Control");
    assert.deepEqual(await caps(page), ["Control", "K"]);
    assert.equal(await field.inputValue(), "");
    assert.deepEqual(await saved(page), []);
  });

  await t.test("Tab is recorded rather than moving the focus", async () => {
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Tab");
    assert.deepEqual(await caps(page), ["Tab"]);
    assert.equal(await field.evaluate((element) => element === document.activeElement), true);
  });

  await t.test("Clear keeps listening without saving, Save saves", async () => {
    await page.keyboard.press("Digit1");
    await page.getByRole("button", { name: "Clear" }).click();
    assert.deepEqual(await caps(page), []);
    assert.deepEqual(await saved(page), []);
    await page.keyboard.down("Meta");
    await page.keyboard.press("Minus");
    await page.keyboard.up("Meta");
    await page.getByRole("button", { name: "Save" }).click();
    assert.deepEqual(await saved(page), [["Meta", "Minus"]]);
    assert.equal(await page.getByText("(press up to 3 keys)").count(), 0);
  });

  await t.test("a click elsewhere saves the list as it is", async () => {
    await field.click();
    await page.getByRole("button", { name: "elsewhere" }).click();
    assert.deepEqual((await saved(page)).at(-1), ["Meta", "Minus"]);
    await field.click();
    await page.keyboard.press("Escape");
    assert.equal((await saved(page)).length, 3);
  });
});
