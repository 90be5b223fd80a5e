import { fireEvent, screen, waitFor } from "@testing-library/react";
import { afterAll, describe, expect, it, vi } from "vitest";
import { loadApp } from "../../__tests__/support/appUnderTest";
import { testEnv } from "../../__tests__/support/testEnv";
import { db } from "../db";
import { installFakeShell } from "./fakeShell";

vi.mock("../env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));

const app = await loadApp();
afterAll(() => app.close());
testEnv.POSTHOG_HOST = `${app.standIn.url}/posthog`;
const { setupUsageEvents } = await import("../usageEventsSetup");

type Sent = { events: Array<{ event: string; properties: Record<string, unknown> }> };
const sent = () => (app.standIn.state as unknown as { sinks: { posthog: Sent[] } }).sinks.posthog;

describe("usage events of a production build in the capture window", () => {
  it("record a click on a note row without the note's title or the row's attributes", async () => {
    testEnv.IS_DEV = false;
    installFakeShell("quick-capture", ["main", "quick-capture"]);
    const userId = await app.signIn();
    const title = "Dinner with Marguerite about the divorce";
    const id = await db.notes.add({ user_id: userId, created_at: new Date(), title, content: "{}" } as never);
    await app.showPage(`/quick-capture/${id}`);
    await setupUsageEvents();

    // The client captures interactions once it has its project's remote settings: the user clicks
    // the row until a click is recorded.
    const row = await screen.findByText(title);
    const names = () => sent().flatMap((batch) => batch.events).map((event) => event.event);
    await waitFor(
      () => {
        fireEvent.click(row);
        expect(names()).toContain("$autocapture");
      },
      { timeout: 30_000, interval: 500 },
    );
    const clicked = sent().flatMap((batch) => batch.events).find((event) => event.event === "$autocapture")!;
    // The click itself is still recorded, with the elements it landed on, by their tags.
    expect(clicked.properties).toMatchObject({ $event_type: "click" });
    expect(clicked.properties.$elements_chain).toMatch(/^span\b.*;a\b/);
    expect(clicked.properties.$elements_chain).not.toContain("attr__");
    expect(JSON.stringify(sent())).not.toContain("Marguerite");
  }, 60_000);
});
