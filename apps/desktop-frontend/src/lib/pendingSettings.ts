// Settings changed in the settings view and not yet written, kept in local storage from the moment
// of the change until the write has run, so that a change made just before the program ends is
// written at the next start instead of being lost. Kept per user: only the same user's next
// settings view writes them.
export const PENDING_SETTINGS_KEY = "pendingSettings";

export type SettingValue = string | number | boolean;
// Where a setting is written: the settings row, or the integration row of that name.
export type SettingTarget = "user_data" | `integration:${string}`;

type PendingSettings = Record<string, Partial<Record<SettingTarget, Record<string, SettingValue>>>>;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// Parts of a damaged record read as nothing waiting.
function read(): PendingSettings {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(PENDING_SETTINGS_KEY) ?? "{}");
    if (!isRecord(parsed)) return {};
    const pending: PendingSettings = {};
    for (const [userId, targets] of Object.entries(parsed)) {
      if (!isRecord(targets)) continue;
      pending[userId] = Object.fromEntries(
        Object.entries(targets).filter(([, columns]) => isRecord(columns)),
      ) as PendingSettings[string];
    }
    return pending;
  } catch {
    return {};
  }
}

function write(pending: PendingSettings): void {
  try {
    if (Object.keys(pending).length === 0) localStorage.removeItem(PENDING_SETTINGS_KEY);
    else localStorage.setItem(PENDING_SETTINGS_KEY, JSON.stringify(pending));
  } catch {
    // Without local storage, only a change made right before the end can be lost.
  }
}

export function rememberPendingSetting(userId: string, target: SettingTarget, column: string, value: SettingValue): void {
  const pending = read();
  const targets = (pending[userId] ??= {});
  (targets[target] ??= {})[column] = value;
  write(pending);
}

// After the write of `value`; a later change of the same column stays.
export function forgetPendingSetting(userId: string, target: SettingTarget, column: string, value: SettingValue): void {
  const pending = read();
  const columns = pending[userId]?.[target];
  if (!columns || columns[column] !== value) return;
  delete columns[column];
  if (Object.keys(columns).length === 0) delete pending[userId]![target];
  if (Object.keys(pending[userId]!).length === 0) delete pending[userId];
  write(pending);
}

export function pendingSettingsOf(userId: string, target: SettingTarget): Readonly<Record<string, SettingValue>> {
  return read()[userId]?.[target] ?? {};
}
