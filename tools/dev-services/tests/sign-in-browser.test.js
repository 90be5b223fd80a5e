// The sign-in page in a real browser: its Continue must survive the page's own security policy
// and land on the callback with the session in the fragment.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";
import { useServices } from "./helpers.js";

const CHROMIUM_FLAGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--no-first-run",
];

describe("the sign-in page in Chromium", () => {
  const ctx = useServices();
  let browser;
  let home;
  before(async () => {
    home = mkdtempSync(join(tmpdir(), "dev-services-browser-"));
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_FLAGS,
      env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache") },
    });
  });
  after(async () => {
    await browser?.close();
    rmSync(home, { recursive: true, force: true });
  });

  async function openSignIn(callback) {
    const page = await browser.newPage();
    await page.goto(`${ctx.services.url}/auth/v1/authorize?provider=notion&redirect_to=${encodeURIComponent(callback)}`);
    return page;
  }

  it("Continue signs in as the typed account and returns to the callback", async () => {
    const callback = `${ctx.services.url}/`;
    const page = await openSignIn(callback);
    await page.fill("#email", "browser@jotspark.test");
    await Promise.all([page.waitForURL(`${callback}#*`), page.getByRole("button", { name: "Continue" }).click()]);
    const fields = new URLSearchParams(new URL(page.url()).hash.slice(1));
    assert.ok(fields.get("access_token"));
    assert.ok(fields.get("provider_token"));
    assert.equal(ctx.services.state.users.at(-1).email, "browser@jotspark.test");
    await page.close();
  });

  it("Cancel returns to the callback with the error report", async () => {
    const callback = `${ctx.services.url}/`;
    const page = await openSignIn(callback);
    await Promise.all([page.waitForURL(`${callback}#*`), page.getByRole("button", { name: "Cancel" }).click()]);
    assert.equal(new URLSearchParams(new URL(page.url()).hash.slice(1)).get("error"), "access_denied");
    await page.close();
  });
});
