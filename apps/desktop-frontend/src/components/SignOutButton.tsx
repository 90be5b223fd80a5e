import { useState } from "react";
import { useMutationUserLogout } from "../api/users";
import { flushDebouncedSaves } from "../hooks/useDebouncedSave";

function SignOutIcon() {
  return (
    <svg className="h-4 w-4 fill-none stroke-current" viewBox="0 0 24 24" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M9 4H5v16h4M16 8l4 4-4 4M20 12H9" />
    </svg>
  );
}

// Signing out ends the session that the settings writes need, so the saves still waiting are
// written first.
export function SignOutButton() {
  const logout = useMutationUserLogout();
  const [signingOut, setSigningOut] = useState(false);
  const busy = signingOut || logout.isPending;

  const onClick = () => {
    setSigningOut(true);
    void flushDebouncedSaves().then(() => logout.mutate());
  };

  return (
    <button type="button" className="btn btn-outline" disabled={busy} onClick={onClick}>
      {busy ? <span className="loading loading-spinner loading-xs" aria-label="Signing out" /> : <SignOutIcon />}
      Sign out
    </button>
  );
}
