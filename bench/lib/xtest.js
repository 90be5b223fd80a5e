// The XTest presser (bench/xtest_press): one line in, one press of its key (or of its keys together,
// given as a list) out, answered with the press's CLOCK_MONOTONIC time in ns.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import readline from 'node:readline';

export function startPresser(session, buildDir, keysyms) {
  const child = spawn(path.join(buildDir, 'bench/xtest_press'), [keysyms].flat(), { env: session.env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    // Presses the key, then calls `whilePressed` (which may busy-poll for what the press does) and
    // resolves with the press's monotonic time in ns (`pressedAt`) and what `whilePressed` answered.
    async press(whilePressed = () => undefined) {
      await new Promise((resolve) => child.stdin.write('\n', resolve));
      const seen = whilePressed();
      const { value } = await lines.next();
      return { pressedAt: BigInt(value), seen };
    },
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

// The milliseconds from a press (ns) to a monotonic time in ns.
export const msSince = (pressedAt, at) => Number(at - pressedAt) / 1e6;
