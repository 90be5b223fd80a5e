import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterFirstContent, FIRST_CONTENT_CEILING_MS } from "../afterFirstContent";

describe("afterFirstContent", () => {
  let element: HTMLDivElement;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame"] });
    element = document.createElement("div");
  });
  afterEach(() => vi.useRealTimers());

  it("waits for the element's first content and the frame that shows it, then runs once", async () => {
    const task = vi.fn();
    afterFirstContent(element, task);
    await vi.advanceTimersByTimeAsync(100);
    expect(task).not.toHaveBeenCalled();

    element.append(document.createElement("p"));
    await Promise.resolve(); // the mutation is observed
    expect(task).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(50); // a frame and the task after it, well before the ceiling
    expect(task).toHaveBeenCalledOnce();

    element.append(document.createElement("p"));
    await vi.advanceTimersByTimeAsync(FIRST_CONTENT_CEILING_MS);
    expect(task).toHaveBeenCalledOnce();
  });

  it("runs after the ceiling when no content or no frame comes (a hidden window)", async () => {
    const task = vi.fn();
    afterFirstContent(element, task);
    await vi.advanceTimersByTimeAsync(FIRST_CONTENT_CEILING_MS - 1);
    expect(task).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(task).toHaveBeenCalledOnce();
  });

  it("takes content that is already there as the first content", async () => {
    const task = vi.fn();
    element.append(document.createElement("p"));
    afterFirstContent(element, task);
    await vi.advanceTimersByTimeAsync(50);
    expect(task).toHaveBeenCalledOnce();
  });
});
