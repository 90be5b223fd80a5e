import type { Mutation } from "@tanstack/react-query";
import type { PersistedClient, Persister } from "@tanstack/react-query-persist-client";
import { queryClient } from "./index";
import type { SharedPersister } from "./persister";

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
// own or when the window that held it is gone (the program was restarted, or that window closed);
// a write taken over from a window that is gone is tagged as this window's in the same step, so
// that no other window starting takes it as well. The writes of a window that is still open are
// that window's to run: running them here too would apply them twice, and a late duplicate could
// overwrite a newer edit. They stay out of this window's cache.
//
// A save replaces only this window's own writes in the stored record and keeps every other
// window's as they are stored, read and written in one transaction: a window that started before
// another window's write was made must not drop it, and only the write's owner drops it, once it
// has run.
export function sharePausedWrites(persister: SharedPersister, windows: WindowDirectory): Persister {
  const ownerOf = (write: PersistedWrite) => write.meta?.window ?? windows.own();
  const ownedBy = (window: string) => (write: PersistedWrite) => ({ ...write, meta: { ...write.meta, window } });

  return {
    async restoreClient() {
      const stored = await persister.restoreClient();
      const own = windows.own();
      if (!stored?.clientState.mutations.some((write) => ownerOf(write) !== own)) return stored;
      // When the open windows cannot be listed, leave every foreign write to its owner.
      const open = await windows.open().catch(() => undefined);
      const isHeldElsewhere = (write: PersistedWrite) =>
        ownerOf(write) !== own && (open === undefined || open.includes(ownerOf(write)));
      let restored: PersistedClient | undefined;
      await persister.updateClient((current) => {
        if (!current) return current;
        const writes = current.clientState.mutations;
        const taken = writes.filter((write) => !isHeldElsewhere(write)).map(ownedBy(own));
        const mutations = [...taken, ...writes.filter(isHeldElsewhere)];
        restored = { ...current, clientState: { ...current.clientState, mutations: taken } };
        return { ...current, clientState: { ...current.clientState, mutations } };
      });
      return restored;
    },
    persistClient(client) {
      const own = windows.own();
      const ownWrites = client.clientState.mutations.map(ownedBy(own));
      return persister.updateClient((stored) => {
        const othersWrites = (stored?.clientState.mutations ?? []).filter((write) => ownerOf(write) !== own);
        return { ...client, clientState: { ...client.clientState, mutations: [...ownWrites, ...othersWrites] } };
      });
    },
    removeClient: () => persister.removeClient(),
  };
}
