// The command line of a benchmark that drives the program: --bin (the program, which the harness
// starts), --build (where bench/xtest_press is built) and the benchmark's own counts.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// `counts`: option name → default number. Answers { bin, build, ...counts } with the counts as numbers.
export function programOptions(counts) {
  const { values } = parseArgs({
    options: {
      bin: { type: 'string', default: path.join(ROOT, 'build/shell/jotspark') },
      build: { type: 'string', default: path.join(ROOT, 'build') },
      ...Object.fromEntries(Object.entries(counts).map(([name, value]) => [name, { type: 'string', default: String(value) }])),
    },
  });
  process.env.JOTSPARK_BIN = values.bin;
  return { ...values, ...Object.fromEntries(Object.keys(counts).map((name) => [name, Number(values[name])])) };
}
