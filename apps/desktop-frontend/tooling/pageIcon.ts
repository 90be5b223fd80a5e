import { readFileSync } from "node:fs";
import type { Plugin } from "vite";

// The page icon is the application's own 128x128 icon, copied from the repository's icons/.
export function pageIcon(iconPath: string): Plugin {
  return {
    name: "jotspark:page-icon",
    apply: "build",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "128x128.png", source: readFileSync(iconPath) });
    },
  };
}
