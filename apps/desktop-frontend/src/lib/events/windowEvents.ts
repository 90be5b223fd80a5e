import { z } from "zod";
import { createEvent } from "./createEvent";

// The cross-window events of the program. Validation strips every key the schema does not name.
// NoteUpdated carries the note's written document whole (and, when the sender knows it, the title
// written with it), so that a window showing the note needs no read of the store to follow it; a
// `content` that is no document (an empty object) says only that the note changed.
const noPayload = z.undefined();

export const userDataUpdatedEvent = createEvent("UserDataUpdated", noPayload);
export const logoutEvent = createEvent("LogOut", noPayload);
export const integrationsUpdatedEvent = createEvent("IntegrationsUpdated", noPayload);
export const noteUpdatedEvent = createEvent(
  "NoteUpdated",
  z.object({ id: z.number(), content: z.looseObject({}), title: z.string().optional() }),
);
export const noteDeletedEvent = createEvent("NoteDeleted", z.object({ id: z.number() }));
