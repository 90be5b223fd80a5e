import type { Mutation } from "@tanstack/react-query";
import { onlineManager } from "@tanstack/react-query";
import type { PersistedClient, Persister } from "@tanstack/react-query-persist-client";
import { queryClient } from "./index";

type PersistedWrite = PersistedClient["clientState"]["mutations"][number];

// A paused write can be carried out again after a restart only when its key has a function
// registered with `queryClient.setMutationDefaults`; such a write carries everything it needs in
// its variables. Writes without one are not kept: nothing could run them.
export function isResumableWrite(mutation: Mutation): boolean {
  const key = mutation.options.mutationKey;
  return (
    mutation.state.isPaused &&
    key !== undefined &&
    typeof queryClient.getMutationDefaults(key).mutationFn === "function"
  );
}

export interface WindowDirectory {
  // The label of this page's window.
  own(): string;
  // The labels of every open window of the program.
  open(): Promise<string[]>;
}

// Who runs the paused writes of the shared record.
//
// Every window saves its paused writes into the one record, tagged with its window label, and
// restores the record once when it starts. A restored write is run here when it was this window's
// own or when the window that held it is gone (the program was restarted, or that window closed).
// The writes of a window that is still open are that window's to run: running them here too would
// apply them twice, and a late duplicate could overwrite a newer edit. They stay out of this
// window's cache, but every record saved from here keeps them while the network is down, so a
// save from here does not drop them while their owner still waits; once online, their owner runs
// them and they are dropped.
export function sharePausedWrites(persister: Persister, windows: WindowDirectory): Persister {
  let heldElsewhere: PersistedWrite[] = [];
  onlineManager.subscribe((online) => {
    if (online) heldElsewhere = [];
  });

  return {
    async restoreClient() {
      const record = await persister.restoreClient();
      if (!record) return record;
      const own = windows.own();
      const writes = record.clientState.mutations;
      const ownerOf = (write: PersistedWrite) => write.meta?.window ?? own;
      const needsDirectory = writes.some((write) => ownerOf(write) !== own);
      // When the open windows cannot be listed, leave every foreign write to its owner.
      const open = needsDirectory ? await windows.open().catch(() => undefined) : [];
      const isHeldElsewhere = (write: PersistedWrite) =>
        ownerOf(write) !== own && (open === undefined || open.includes(ownerOf(write)));
      heldElsewhere = onlineManager.isOnline() ? [] : writes.filter(isHeldElsewhere);
      return {
        ...record,
        clientState: { ...record.clientState, mutations: writes.filter((write) => !isHeldElsewhere(write)) },
      };
    },
    persistClient(client) {
      const own = windows.own();
      const ownWrites = client.clientState.mutations.map((write) => ({
        ...write,
        meta: { ...write.meta, window: own },
      }));
      return persister.persistClient({
        ...client,
        clientState: { ...client.clientState, mutations: [...ownWrites, ...heldElsewhere] },
      });
    },
    removeClient: () => persister.removeClient(),
  };
}
