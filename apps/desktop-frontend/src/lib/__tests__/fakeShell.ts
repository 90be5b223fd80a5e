// Puts the test stand-in of the shell behind this test page's bridge (see e2e/support/fakeShell.mjs).
import { FakeShell, makePageBridge } from "../../../e2e/support/fakeShell.mjs";
import { MAIN_WINDOW_LABEL } from "../consts";

export type { FakeShell };

// A fresh shell with the windows `labels` (and always "main"), this page being window `label`,
// drawn see-through with `seeThrough`.
export function installFakeShell(
  label: string = MAIN_WINDOW_LABEL,
  labels: string[] = [],
  { seeThrough = false }: { seeThrough?: boolean } = {},
): FakeShell {
  const shell = new FakeShell({ windows: [...new Set([MAIN_WINDOW_LABEL, label, ...labels])] });
  const bridge = makePageBridge(label, (cmd, args) => shell.call(label, cmd, args), seeThrough);
  // Deliveries run later, in the page's own turn, as the shell's do.
  shell.attach(
    label,
    (delivered) => setTimeout(() => bridge.dispatchEvent(delivered), 0),
    (delivered) => setTimeout(() => bridge.dispatchChannelMessage(delivered), 0),
  );
  Object.defineProperty(window, "__JOTSPARK_BRIDGE__", { value: bridge, configurable: true });
  return shell;
}

// Lets pending deliveries and answers run.
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
