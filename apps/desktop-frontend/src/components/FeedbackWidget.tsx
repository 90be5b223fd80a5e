import { useSentryFeedbackIntegration } from "../lib/errorReportingSetup";

// The "Send Feedback" button and its form, placed in the page by the error-reporting client for
// as long as this component is mounted. Only the settings view mounts it.
export function FeedbackWidget() {
  useSentryFeedbackIntegration();
  return null;
}
