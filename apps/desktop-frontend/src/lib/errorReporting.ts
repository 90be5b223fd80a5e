import * as Sentry from "@sentry/react";

// The one place the front end hands failures to error reporting. The user is not told here;
// what the user sees (toast, notification) is the caller's business.
export function reportError(error: unknown, extra?: Record<string, unknown>): void {
  Sentry.captureException(error, extra ? { extra } : undefined);
}

// Attaches the signed-in user to every later report of this page.
export function setReportUser(user: { id: string; email?: string }): void {
  Sentry.setUser(user);
}

// Later reports of this page name no user (after a sign-out).
export function forgetReportUser(): void {
  Sentry.setUser(null);
}
