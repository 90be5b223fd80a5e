import { beforeEach, describe, expect, it } from "vitest";
import { forgetPendingSetting, PENDING_SETTINGS_KEY, pendingSettingsOf, rememberPendingSetting } from "../pendingSettings";

beforeEach(() => localStorage.clear());

const stored = () => JSON.parse(localStorage.getItem(PENDING_SETTINGS_KEY) ?? "null");

describe("waiting settings changes", () => {
  it("keeps the latest value per user, target and column until that value is written", () => {
    rememberPendingSetting("u1", "user_data", "theme", "dark");
    rememberPendingSetting("u1", "user_data", "theme", "light");
    rememberPendingSetting("u1", "integration:notion", "notion_notes_database_id", "db");
    rememberPendingSetting("u2", "user_data", "run_on_start", false);
    expect(pendingSettingsOf("u1", "user_data")).toEqual({ theme: "light" });

    // The write of an older value leaves the newer change waiting.
    forgetPendingSetting("u1", "user_data", "theme", "dark");
    expect(pendingSettingsOf("u1", "user_data")).toEqual({ theme: "light" });
    forgetPendingSetting("u1", "user_data", "theme", "light");
    forgetPendingSetting("u1", "integration:notion", "notion_notes_database_id", "db");
    expect(stored()).toEqual({ u2: { user_data: { run_on_start: false } } });
    forgetPendingSetting("u2", "user_data", "run_on_start", false);
    expect(localStorage.getItem(PENDING_SETTINGS_KEY)).toBeNull();
  });

  it.each(["not JSON", "[1]", "null", '"text"', '{"u1": 5}', '{"u1": {"user_data": [1]}}'])("reads a damaged record (%s) as none, and replaces it", (text) => {
    localStorage.setItem(PENDING_SETTINGS_KEY, text);
    expect(pendingSettingsOf("u1", "user_data")).toEqual({});
    rememberPendingSetting("u1", "user_data", "theme", "dark");
    expect(stored()).toEqual({ u1: { user_data: { theme: "dark" } } });
  });
});
