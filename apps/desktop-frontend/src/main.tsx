// The build settings are validated before anything else runs: a bad one throws here and the
// window shows nothing.
import "./lib/env";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { afterFirstContent } from "./lib/afterFirstContent";
import { currentWindowLabel } from "./lib/bridge";
import { MAIN_WINDOW_LABEL } from "./lib/consts";
import { handleDeepLinks } from "./deepLinks";
import { reportError } from "./lib/errorReporting";
import { setupSentry, startSessionReplay } from "./lib/errorReportingSetup";
import { clearHeldPageCreationsOnLogOut } from "./lib/heldPageCreations";
import { checkForUpdates } from "./lib/updates";
import { setupUsageEvents } from "./lib/usageEventsSetup";
import "./styles.css";

setupSentry();
if (currentWindowLabel() === MAIN_WINDOW_LABEL) {
  handleDeepLinks();
  checkForUpdates().catch(reportError);
}
clearHeldPageCreationsOnLogOut();

const root = document.getElementById("root")!;
// Session replays and the usage-analytics client are loaded and started once the first view is on
// the screen; usage events recorded before wait for their client.
afterFirstContent(root, () => {
  startSessionReplay().catch(reportError);
  setupUsageEvents().catch(reportError);
});
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
