import * as Sentry from "@sentry/react";
import { render } from "@testing-library/react";
import { afterAll, describe, expect, it, vi } from "vitest";
import { startStandIn } from "../../__tests__/support/backEnd";
import { testEnv } from "../../__tests__/support/testEnv";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));

const standIn = await startStandIn();
afterAll(() => standIn.close());
testEnv.SENTRY_DSN = `http://0123456789abcdef0123456789abcdef@${new URL(standIn.url).host}/sentry/1`;
testEnv.IS_DEV = false;
const { setupSentry } = await import("../../lib/errorReportingSetup");
const { setReportUser } = await import("../../lib/errorReporting");
const { FeedbackWidget } = await import("../FeedbackWidget");

type SinkEntry = { items: { header: { type?: string }; payload: Record<string, any> }[] };
const sentry = () => (standIn.state as unknown as { sinks: { sentry: SinkEntry[] } }).sinks.sentry;

// The widget lives in a shadow root of its own host element.
const widgetRoot = () => document.querySelector("#sentry-feedback")?.shadowRoot ?? null;
// The widget's own texts: every text node outside its style sheets.
function texts(root: Node): string[] {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const found: string[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent?.trim();
    if (text && node.parentElement?.tagName !== "STYLE") found.push(text);
  }
  return found;
}

describe("the feedback widget", () => {
  setupSentry();
  setReportUser({ id: "u-3", email: "writer@example.com" });

  it("shows its button while mounted, offers the form with its texts and no screenshot, and sends the feedback", async () => {
    const view = render(<FeedbackWidget />);
    const trigger = await vi.waitFor(() => {
      const button = widgetRoot()?.querySelector("button");
      expect(button?.textContent).toContain("Send Feedback");
      return button!;
    });

    trigger.click();
    const form = await vi.waitFor(() => {
      const found = widgetRoot()?.querySelector("form");
      expect(found).toBeTruthy();
      return found!;
    });
    const shown = texts(widgetRoot()!);
    for (const text of ["Send Feedback", "Name", "Email", "Description", "(required)", "Cancel"]) expect(shown).toContain(text);
    expect(shown.some((text) => /screenshot/i.test(text!))).toBe(false);
    const field = (name: string) => form.querySelector<HTMLInputElement | HTMLTextAreaElement>(`[name="${name}"]`)!;
    expect(field("name").placeholder).toBe("Your Name");
    expect(field("message").placeholder).toBe("Provide your feedback or describe an issue here.");
    expect(field("email").value).toBe("writer@example.com");

    field("name").value = "Writer";
    field("message").value = "The capture window is great.";
    form.requestSubmit();
    await vi.waitFor(() => expect(texts(widgetRoot()!)).toContain("Thank you for your report!"), { timeout: 10_000 });
    await Sentry.flush(10_000);
    await vi.waitFor(() => {
      const feedback = sentry().flatMap((entry) => entry.items).find((item) => item.header.type === "feedback");
      expect(feedback?.payload.contexts.feedback).toMatchObject({ message: "The capture window is great.", name: "Writer", contact_email: "writer@example.com" });
    }, { timeout: 20_000 });

    view.unmount();
    expect(widgetRoot()?.querySelector("button") ?? null).toBeNull();
  }, 40_000);
});
