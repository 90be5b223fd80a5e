// @vitest-environment node
// Compiles the stylesheet the way the build does and checks the two palettes and the background
// steps that the pinned note picks at run time (so no source file names them).
import { readFileSync } from "node:fs";
import { compile } from "@tailwindcss/node";
import { beforeAll, describe, expect, it } from "vitest";

const base = new URL("..", import.meta.url).pathname;
let css = "";

beforeAll(async () => {
  const compiler = await compile(readFileSync(`${base}/styles.css`, "utf8"), { base, onDependency() {} });
  css = compiler.build([]);
});

// The declarations of the last rule whose selector list names `selector` (the one that wins).
function declarationsOf(selector: string): Record<string, string> {
  const start = css.lastIndexOf(selector);
  expect(start, selector).toBeGreaterThan(-1);
  const body = css.slice(css.indexOf("{", start) + 1, css.indexOf("}", start));
  return Object.fromEntries(
    body
      .split(";")
      .map((line) => line.trim().split(/:\s*/))
      .filter(([name]) => name?.startsWith("--color-"))
      .map(([name, value]) => [name.slice("--color-".length), value]),
  );
}

const palettes = {
  light: {
    "base-100": "100% 0 0",
    "base-200": "93% 0 0",
    "base-300": "86% 0 0",
    "base-content": "20% 0 0",
    primary: "51.0573% 0.230053 276.965635",
    "primary-content": "90.2115% 0.046011 276.965635",
    warning: "70.4871% 0.186721 47.604421",
  },
  dark: {
    "base-100": "18.4187% 0.045926 282.87451",
    "base-200": "17.1294% 0.042712 282.87451",
    "base-300": "15.8401% 0.039497 282.87451",
    "base-content": "83.6837% 0.009185 282.87451",
    primary: "73.9406% 0.13458 274.248806",
    "primary-content": "14.7881% 0.026916 274.248806",
    warning: "75.764% 0.159037 55.934415",
  },
};

describe("themes", () => {
  it.each(Object.entries(palettes))("data-theme %s carries its palette", (name, palette) => {
    const declared = declarationsOf(`[data-theme="${name}"]`);
    for (const [role, value] of Object.entries(palette)) expect(declared[role], role).toBe(`oklch(${value})`);
  });

  it("follows the system's dark appearance outside a themed container", () => {
    // The last such rule wins over the component kit's own dark theme.
    const rules = [...css.matchAll(/@media \(prefers-color-scheme: dark\)\s*\{\s*:root:not\(\[data-theme\]\)\s*\{([^}]*)\}/g)];
    expect(rules.length).toBeGreaterThan(0);
    expect(rules[rules.length - 1][1]).toContain(`--color-base-100: oklch(${palettes.dark["base-100"]})`);
  });
});

it("holds a base-100 background at every opacity from 0 to 100 in steps of 5", () => {
  const steps = [...css.matchAll(/\.bg-base-100\\\/(\d+)\s*\{/g)].map((match) => Number(match[1]));
  expect(steps.sort((a, b) => a - b)).toEqual(Array.from({ length: 21 }, (_, i) => i * 5));
});
