import { z } from "zod";
import { createEvent } from "./createEvent";

// The cross-window events of the program. Listeners of NoteUpdated use only `id`: validation
// strips every key the schema does not name, so `content` always travels as an empty object.
const noPayload = z.undefined();

export const userDataUpdatedEvent = createEvent("UserDataUpdated", noPayload);
export const logoutEvent = createEvent("LogOut", noPayload);
export const integrationsUpdatedEvent = createEvent("IntegrationsUpdated", noPayload);
export const noteUpdatedEvent = createEvent(
  "NoteUpdated",
  z.object({ id: z.number(), content: z.object({}) }),
);
export const noteDeletedEvent = createEvent("NoteDeleted", z.object({ id: z.number() }));
