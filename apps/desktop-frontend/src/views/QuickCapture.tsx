import { Outlet } from "@tanstack/react-router";

// Route view whose content lands with its own change; it already shows its child routes.
export function QuickCapture() {
  return <Outlet />;
}
