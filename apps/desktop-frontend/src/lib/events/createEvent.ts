import { useEffect } from "react";
import type { z } from "zod";
import { type DeliveredEvent, invoke, listen } from "../bridge";
import { reportError } from "../errorReporting";

// A payload-less event's emit takes no argument.
type EmitArgs<In> = undefined extends In ? [payload?: In] : [payload: In];

export interface CrossWindowEvent<S extends z.ZodType> {
  readonly name: string;
  // Validates and broadcasts to every window, this one included. Returns the pending send, or
  // nothing when validation failed (the failure is reported and nothing is sent).
  emit(...args: EmitArgs<z.input<S>>): Promise<void> | undefined;
  // Subscribes `callback` for as long as the calling view is mounted. Deliveries whose payload
  // fails validation are reported and not passed on.
  useListen(callback: (event: DeliveredEvent<z.output<S>>) => void): void;
}

export function createEvent<S extends z.ZodType>(name: string, schema: S): CrossWindowEvent<S> {
  function emit(...[payload]: EmitArgs<z.input<S>>): Promise<void> | undefined {
    const parsed = schema.safeParse(payload);
    if (!parsed.success) {
      reportError(parsed.error, { event: name });
      return undefined;
    }
    const args = parsed.data === undefined ? { event: name } : { event: name, payload: parsed.data };
    return invoke<void>("event|emit", args).catch(reportError);
  }

  function useListen(callback: (event: DeliveredEvent<z.output<S>>) => void): void {
    useEffect(() => {
      const subscription = listen(name, (delivered) => {
        const parsed = schema.safeParse(delivered.payload ?? undefined);
        if (!parsed.success) {
          reportError(parsed.error, { event: name });
          return;
        }
        callback({ ...delivered, payload: parsed.data });
      }).catch((error: unknown) => {
        reportError(error);
        return undefined;
      });
      return () => {
        void subscription.then((unlisten) => unlisten?.()).catch(reportError);
      };
    }, [callback]);
  }

  return { name, emit, useListen };
}
