import { type ComponentType, type ReactNode, useState } from "react";
import { reportError } from "../lib/errorReporting";

export interface LogInButtonProps {
  // The action of a click; a promise it returns that rejects is reported.
  logInFunction: () => unknown;
  Icon?: ComponentType<{ className?: string }>;
  children: ReactNode;
}

// Once clicked, the button stays disabled for as long as it is shown, failure or not: the sign-in
// goes on in the browser, and a second click would start another one.
export function LogInButton({ logInFunction, Icon, children }: LogInButtonProps) {
  const [loading, setLoading] = useState(false);

  const onClick = () => {
    setLoading(true);
    Promise.resolve(logInFunction()).catch(reportError);
  };

  return (
    <button type="button" className="btn btn-primary" disabled={loading} onClick={onClick}>
      {loading ? <span className="loading loading-spinner" aria-label="Loading" /> : Icon && <Icon />}
      {children}
    </button>
  );
}
