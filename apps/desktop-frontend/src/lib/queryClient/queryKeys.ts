// Every query key of the program: a root word, an entry name, then the entry's arguments.
// The root alone is the prefix that invalidates every query of that root.
export const queryKeys = {
  note: {
    all: ["note"] as const,
    list: () => ["note", "list"] as const,
    get: (noteId: number) => ["note", "get", noteId] as const,
  },
  integration: {
    all: ["integration"] as const,
    get: (name: string) => ["integration", "get", name] as const,
    list: () => ["integration", "list"] as const,
    listEnabled: () => ["integration", "listEnabled"] as const,
  },
  notion: {
    all: ["notion"] as const,
    getDatabases: (notionUrl: string, accessToken: string) =>
      ["notion", "getDatabases", notionUrl, accessToken] as const,
  },
  users: {
    all: ["users"] as const,
    get: () => ["users", "get"] as const,
  },
  user_data: {
    all: ["user_data"] as const,
    get: () => ["user_data", "get"] as const,
  },
};

// Keys of the writes that can be carried out again after a restart (see isResumableWrite in
// pausedWrites.ts; each api module registers the function of its keys).
export const mutationKeys = {
  note: {
    create: ["note", "create"] as const,
    update: ["note", "update"] as const,
    delete: ["note", "delete"] as const,
  },
  integration: { updateOne: ["integration", "updateOne"] as const },
  users: { logout: ["users", "logout"] as const },
  user_data: { update: ["user_data", "update"] as const },
};
