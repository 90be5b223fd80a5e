import { listen } from "../bridge";
import { reportError } from "../errorReporting";

// The program counts as focused while any of its windows has the focus: the shell's focus events
// of every window tell `onFocusChange`, and the last one received wins. Returns the cancellation.
export function listenToWindowFocus(onFocusChange: (focused: boolean) => void): () => void {
  const subscriptions = [
    listen("WindowFocused", () => onFocusChange(true)),
    listen("WindowBlurred", () => onFocusChange(false)),
  ].map((subscription) =>
    subscription.catch((error: unknown) => {
      reportError(error);
      return undefined;
    }),
  );
  return () => {
    for (const subscription of subscriptions) {
      void subscription.then((unlisten) => unlisten?.()).catch(reportError);
    }
  };
}
