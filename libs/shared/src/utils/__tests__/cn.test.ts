import { describe, expect, it } from "vitest";
import { cn } from "@jotspark/shared";

describe("cn", () => {
  it.each([
    { inputs: ["p-2", "p-4"], expected: "p-4" },
    { inputs: ["px-2 py-1", "p-3"], expected: "p-3" },
    { inputs: ["btn", false, undefined, null, "btn-primary"], expected: "btn btn-primary" },
    { inputs: ["text-sm", { "text-lg": true, hidden: false }], expected: "text-lg" },
    { inputs: [["bg-base-100", "text-red-500"], "text-blue-500"], expected: "bg-base-100 text-blue-500" },
    { inputs: ["text-sm", "text-base-content"], expected: "text-sm text-base-content" },
  ])("joins $inputs into $expected", ({ inputs, expected }) => {
    expect(cn(...inputs)).toBe(expected);
  });
});
