import { type ComponentType, type ReactNode, useEffect, useState } from "react";
import { reportError } from "../lib/errorReporting";
import { listenToWindowFocus } from "../lib/events/windowFocus";

export interface LogInButtonProps {
  // The action of a click; a promise it returns that rejects is reported.
  logInFunction: () => unknown;
  Icon?: ComponentType<{ className?: string }>;
  children: ReactNode;
}

// Once clicked, the button waits while the sign-in goes on in the browser. It can be pressed again
// when the action fails, and when the user leaves the program and comes back to it without the
// sign-in having ended (the browser closed, the page left): that starts a new sign-in, and a link
// of the first one that still arrives signs the user in as well.
export function LogInButton({ logInFunction, Icon, children }: LogInButtonProps) {
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (!loading) return;
    let left = false;
    return listenToWindowFocus((focused) => {
      if (!focused) left = true;
      else if (left) setLoading(false);
    });
  }, [loading]);

  const onClick = () => {
    setLoading(true);
    Promise.resolve(logInFunction()).catch((error: unknown) => {
      reportError(error);
      setLoading(false);
    });
  };

  return (
    <button type="button" className="btn btn-primary" disabled={loading} onClick={onClick}>
      {loading ? <span className="loading loading-spinner" aria-label="Loading" /> : Icon && <Icon />}
      {children}
    </button>
  );
}
