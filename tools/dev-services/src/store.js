// The stand-ins' memory: accounts, sessions, table rows and created Notion pages,
// optionally mirrored to a JSON file so a developer's data survives a restart.
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";

const PERSISTED_KEYS = ["users", "sessions", "refreshTokens", "notionTokens", "tables", "pages", "blocks"];

function emptyState() {
  return {
    users: [],
    sessions: [],
    refreshTokens: [],
    notionTokens: [],
    tables: { user_data: [], integrations: [] },
    pages: [],
    // The blocks of the created pages, each with its parent.
    blocks: [],
    // What the error-report and usage-event sinks received; never written to the file.
    sinks: { sentry: [], posthog: [] },
  };
}

function loadFile(dataFile) {
  if (!existsSync(dataFile)) return {};
  const text = readFileSync(dataFile, "utf8");
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new Error(`data file ${dataFile} is not valid JSON: ${error.message}`);
  }
}

export function createStore(dataFile) {
  const state = emptyState();
  if (dataFile) {
    const saved = loadFile(dataFile);
    for (const key of PERSISTED_KEYS) {
      if (saved[key] !== undefined) state[key] = saved[key];
    }
    state.tables = { ...emptyState().tables, ...state.tables };
  }

  function save() {
    if (!dataFile) return;
    const snapshot = Object.fromEntries(PERSISTED_KEYS.map((key) => [key, state[key]]));
    const temporary = `${dataFile}.${process.pid}.tmp`;
    // The file holds the stand-in's tokens: readable by the owner only.
    writeFileSync(temporary, `${JSON.stringify(snapshot, null, 2)}\n`, { mode: 0o600 });
    renameSync(temporary, dataFile);
  }

  return { state, save };
}
