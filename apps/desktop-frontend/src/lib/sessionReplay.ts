import { replayIntegration } from "@sentry/react";
import { scrubSecrets } from "./secretScrubbing";

// Of a replay's recording events only the custom ones (breadcrumbs, console lines, requests) can
// carry a secret: the page's own snapshots and changes have every text and input masked, and
// scrubbing them would cost every keystroke.
const CUSTOM_RECORDING_EVENT = 5;

function scrubRecordingEvent<T extends { type: number }>(event: T): T {
  return event.type === CUSTOM_RECORDING_EVENT ? scrubSecrets(event) : event;
}

// The session-replay integration of error reporting (see startSessionReplay).
export function sessionReplayIntegration() {
  // Note text is private: every text and input is masked, media blocked.
  return replayIntegration({
    maskAllText: true,
    maskAllInputs: true,
    blockAllMedia: true,
    beforeAddRecordingEvent: scrubRecordingEvent,
  });
}
