// The figures of a benchmark as printed: percentiles in rows, the load, the verdict on a goal.
import os from 'node:os';

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const ms = (value) => `${value.toFixed(2)} ms`.padStart(11);
export const header = () => console.log(`${''.padEnd(46)}${'p50'.padStart(11)}${'p95'.padStart(11)}${'max'.padStart(11)}`);
export const row = (name, values) => console.log(`${name.padEnd(46)}${ms(percentile(values, 50))}${ms(percentile(values, 95))}${ms(Math.max(...values))}`);
export const verdict = (met) => (met ? 'met' : 'NOT met');

// Figures under load are no measure of the goals; the load says how far to trust them.
export const printLoad = () =>
  console.log(`load average (1, 5, 15 min): ${os.loadavg().map((load) => load.toFixed(2)).join(', ')} on ${os.cpus().length} cores`);
