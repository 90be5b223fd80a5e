// The update check of the main window: a newer release found by the update facility is
// downloaded, verified and installed without asking, then the program restarts.
import { createChannel, invoke } from "./bridge";
import { env } from "./env";

// The check's answer; `rid` names the update the shell keeps for the install.
interface CheckAnswer {
  available: boolean;
  rid?: number;
  currentVersion?: string;
  version?: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

export interface Update {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: unknown;
}

// The release the update server offers over the running one, or null.
async function check(): Promise<Update | null> {
  const answer = await invoke<CheckAnswer | null>("updater|check");
  if (!answer?.available || typeof answer.rid !== "number") return null;
  return {
    rid: answer.rid,
    currentVersion: answer.currentVersion ?? "",
    version: answer.version ?? "",
    date: answer.date ?? null,
    body: answer.body ?? null,
    rawJson: answer.rawJson ?? null,
  };
}

// Settles once the work is done, or rejects with the facility's error text. After a successful
// install it never settles: the restart ends this process. Development builds make no request.
export async function checkForUpdates(): Promise<void> {
  if (env.IS_DEV) return;
  const update = await check();
  if (!update) return;
  // The download's progress (Started, Progress, Finished) is not shown.
  await invoke("updater|download_and_install", { rid: update.rid, onEvent: createChannel(() => {}) });
  await invoke("process|restart");
}
