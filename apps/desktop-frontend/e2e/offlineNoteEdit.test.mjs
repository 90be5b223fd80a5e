// The built front end writes a note edit made while offline into the note store at once: nothing
// of it waits for the network in the persisted cache, and the window started again shows it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startAppForTest } from "./support/harness.mjs";

const CAPTURE = "quick-capture";

// Stores one note as the program's note database holds it (version 10, store "notes").
function seedNote(page, note) {
  return page.evaluate(
    (fields) =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open("Jotspark", 10);
        opening.onupgradeneeded = () => {
          const store = opening.result.createObjectStore("notes", { keyPath: "id", autoIncrement: true });
          for (const name of ["user_id", "created_at", "title", "content"]) store.createIndex(name, name);
        };
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const database = opening.result;
          const adding = database.transaction("notes", "readwrite").objectStore("notes").add({ ...fields, created_at: new Date() });
          adding.onsuccess = () => {
            database.close();
            resolve(adding.result);
          };
          adding.onerror = () => reject(adding.error);
        };
      }),
    note,
  );
}

function storedNote(page, id) {
  return page.evaluate(
    (key) =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open("Jotspark");
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const database = opening.result;
          const reading = database.transaction("notes").objectStore("notes").get(key);
          reading.onsuccess = () => {
            database.close();
            resolve(reading.result);
          };
          reading.onerror = () => reject(reading.error);
        };
      }),
    id,
  );
}

// The writes the persisted cache keeps for after a restart.
function persistedWrites(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open("keyval-store");
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const database = opening.result;
          if (!database.objectStoreNames.contains("keyval")) return resolve([]);
          const reading = database.transaction("keyval").objectStore("keyval").get("reactQuery");
          reading.onsuccess = () => {
            database.close();
            resolve((reading.result?.clientState?.mutations ?? []).map((write) => write.state.variables));
          };
          reading.onerror = () => reject(reading.error);
        };
      }),
  );
}

const openCapture = (main, path) =>
  main.evaluate(
    ({ label, url }) => window.__JOTSPARK_BRIDGE__.invoke("webview|create_webview_window", { label, options: { url, visible: false } }),
    { label: CAPTURE, url: path },
  );

test("a title typed while offline is written at once, waits for nothing, and is there when the window starts again", async (t) => {
  const app = await startAppForTest(t);
  if (!app) return;
  const main = await app.window("main");
  const id = await seedNote(main, { user_id: "user-1", title: "before", content: "{}" });

  await openCapture(main, `/quick-capture/${id}`);
  const capture = await app.window(CAPTURE);
  const title = capture.getByRole("textbox", { name: "Note title" });
  await title.waitFor({ timeout: 30_000 });
  assert.equal(await title.inputValue(), "before");

  // Chromium that counts itself offline from the start (a network namespace with loopback only)
  // sends no "offline" event when it is taken offline; the window then gets the event it misses.
  const wasOnline = await capture.evaluate(() => navigator.onLine);
  await app.context.setOffline(true);
  if (!wasOnline) await capture.evaluate(() => window.dispatchEvent(new Event("offline")));
  await title.fill("typed offline");
  let stored;
  for (const deadline = Date.now() + 30_000; Date.now() < deadline; ) {
    stored = await storedNote(main, id);
    if (stored.title === "typed offline") break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(stored.title, "typed offline", "written while offline");
  assert.deepEqual(await persistedWrites(main), [], "nothing waits for the network");

  // The program quits offline: every window goes away. It starts again with the network back.
  const closed = capture.waitForEvent("close", { timeout: 30_000 });
  // The page ends while it waits for the answer.
  await capture.evaluate((label) => window.__JOTSPARK_BRIDGE__.invoke("window|close", { label }), CAPTURE).catch(() => undefined);
  await closed;
  await main.close();
  await app.context.setOffline(false);
  await app.shell.call("main", "webview|create_webview_window", {
    label: CAPTURE,
    options: { url: `/quick-capture/${id}`, visible: false },
  });
  const restarted = await app.window(CAPTURE);
  const restartedTitle = restarted.getByRole("textbox", { name: "Note title" });
  await restartedTitle.waitFor({ timeout: 30_000 });
  assert.equal(await restartedTitle.inputValue(), "typed offline");
  assert.equal((await storedNote(restarted, id)).title, "typed offline");
});
