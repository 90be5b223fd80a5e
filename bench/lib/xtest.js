// The XTest presser (bench/xtest_press): one line in, one press of its key out, answered with the
// press's CLOCK_MONOTONIC time in ns.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import readline from 'node:readline';

export function startPresser(session, buildDir, keysym) {
  const child = spawn(path.join(buildDir, 'bench/xtest_press'), [keysym], { env: session.env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    // Presses the key, then calls `whilePressed`, which answers a monotonic time in ns (the
    // moment something was seen); resolves with the milliseconds from the press to it.
    async press(whilePressed = () => process.hrtime.bigint()) {
      await new Promise((resolve) => child.stdin.write('\n', resolve));
      const seenAt = whilePressed();
      const { value } = await lines.next();
      return Number(seenAt - BigInt(value)) / 1e6;
    },
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}
