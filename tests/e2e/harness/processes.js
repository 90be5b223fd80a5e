// Child processes of one test. Each child leads a process group of its own, so ending it also ends
// whatever it started (the web view's helper processes, for instance).
import { spawn } from 'node:child_process';
import { readdir, readFile, readlink } from 'node:fs/promises';

// Process groups not yet ended for good, ended at the latest when the test process goes.
const live = new Set();

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // already gone
  }
}

function killAll() {
  for (const pid of live) killGroup(pid, 'SIGKILL');
}

process.on('exit', killAll);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    killAll();
    process.kill(process.pid, signal); // now with the default action
  });
}

export class Child {
  constructor(command, args, options = {}) {
    this.command = command;
    this.stdoutChunks = [];
    this.stderrChunks = [];
    this.exit = null; // { code, signal } once ended
    this.proc = spawn(command, args, {
      env: options.env ?? process.env,
      cwd: options.cwd,
      detached: true,
      // `stdout`: a descriptor of the test's own to write to instead of a pipe read here.
      stdio: ['ignore', options.stdout ?? 'pipe', 'pipe', ...(options.extraStdio ?? [])],
    });
    this.pid = this.proc.pid; // undefined when the program could not be started ('error' follows)
    if (this.pid) live.add(this.pid);
    this.proc.stdout?.on('data', (chunk) => this.stdoutChunks.push(chunk));
    this.proc.stderr.on('data', (chunk) => this.stderrChunks.push(chunk));
    this.running = true;
    this.ended = new Promise((resolve) => {
      const finish = (exit) => {
        if (this.exit) return;
        this.running = false;
        this.exit = exit;
        resolve(exit);
      };
      // 'close' comes once the pipes are drained, so the output is complete by then. A helper that
      // inherited the pipes can hold that back indefinitely; the program's own end still counts.
      this.proc.on('close', (code, signal) => finish({ code, signal }));
      this.proc.on('exit', (code, signal) => {
        this.running = false;
        setTimeout(() => finish({ code, signal }), 500).unref();
      });
      this.proc.on('error', (error) => finish({ code: null, signal: null, error }));
    });
  }

  get stdoutBytes() {
    return Buffer.concat(this.stdoutChunks);
  }

  get stdout() {
    return this.stdoutBytes.toString('utf8');
  }

  get stderr() {
    return Buffer.concat(this.stderrChunks).toString('utf8');
  }

  // Resolves with { code, signal }, or rejects after `timeoutMs`.
  async waitForExit(timeoutMs) {
    let timer;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(
        () => reject(new Error(`${this.command} still running after ${timeoutMs} ms`)),
        timeoutMs,
      );
    });
    try {
      return await Promise.race([this.ended, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  // Ends the whole process group at once with SIGKILL, as a crash or a power cut would, and
  // resolves with the exit.
  crash() {
    killGroup(this.pid, 'SIGKILL');
    return this.ended;
  }

  // Ends the whole process group: politely first, then for good.
  async stop(graceMs = 2000) {
    if (this.running) killGroup(this.pid, 'SIGTERM');
    try {
      await this.waitForExit(graceMs);
    } catch {
      killGroup(this.pid, 'SIGKILL');
      await this.ended;
    }
    // Members of the group may outlive their leader; make sure none does.
    killGroup(this.pid, 'SIGKILL');
    live.delete(this.pid);
  }
}

// Runs a command to its end and returns its standard output (text, or bytes with `binary`);
// rejects on a non-zero exit.
export async function run(command, args, { env, timeoutMs = 10000, binary = false } = {}) {
  const child = new Child(command, args, { env });
  let exit;
  try {
    exit = await child.waitForExit(timeoutMs);
  } finally {
    await child.stop();
  }
  if (exit.error) throw exit.error;
  if (exit.code !== 0) {
    throw new Error(`${command} ${args.join(' ')} exited with ${exit.code ?? exit.signal}: ${child.stderr.trim()}`);
  }
  return binary ? child.stdoutBytes : child.stdout;
}

// The processes running the executable at `binary` (not one since replaced or removed), with their
// arguments; started by anyone, such as a program that started itself again.
export async function copiesOf(binary) {
  const copies = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if ((await readlink(`/proc/${entry}/exe`)) !== binary) continue;
      const cmdline = await readFile(`/proc/${entry}/cmdline`, 'utf8');
      copies.push({ pid: Number(entry), args: cmdline.split('\0').slice(0, -1) });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return copies;
}

// The Unix-domain sockets listening at `boundPath` (the path as the listener named it when it bound,
// so "/tmp/…" for a program with a private /tmp), each with its kernel inode and the processes
// holding it, of those processes only that share the mount namespace of process `pid`: the kernel
// lists bound paths machine-wide, and another test run's program names the same path in a /tmp
// of its own. A socket's kernel inode tells one listener from the next; the socket file's inode
// does not, as the file system may hand a removed file's number straight to the next file.
export async function listenersAt(boundPath, pid) {
  const listening = 1 << 16; // the accepting-connections flag of /proc/net/unix
  const mounts = await readlink(`/proc/${pid}/ns/mnt`);
  const inodes = (await readFile('/proc/net/unix', 'utf8')).split('\n').slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => fields[7] === boundPath && (Number.parseInt(fields[3], 16) & listening))
    .map((fields) => fields[6]);
  const listeners = inodes.map((inode) => ({ inode, pids: [] }));
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if ((await readlink(`/proc/${entry}/ns/mnt`)) !== mounts) continue;
      for (const fd of await readdir(`/proc/${entry}/fd`)) {
        const target = await readlink(`/proc/${entry}/fd/${fd}`).catch(() => '');
        const listener = listeners.find(({ inode }) => target === `socket:[${inode}]`);
        if (listener && !listener.pids.includes(Number(entry))) listener.pids.push(Number(entry));
      }
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return listeners.filter(({ pids }) => pids.length > 0);
}
