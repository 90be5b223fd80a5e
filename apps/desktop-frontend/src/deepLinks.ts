import { z } from "zod";
import { DEEP_LINK_PREFIX, discardStoredSession, LOGIN_CALLBACK_SUFFIX } from "./api/auth";
import { router } from "./router";
import { invoke, listen } from "./lib/bridge";
import { integrationsUpdatedEvent } from "./lib/events/windowEvents";
import { reportError } from "./lib/errorReporting";
import { supabase } from "./lib/supabase";
import { identifyUser } from "./lib/usageEvents";
import { getCurrentWindow } from "./lib/windows/findWindow";

const TOKEN_KEYS = ["access_token", "refresh_token", "provider_token"] as const;

export type CallbackPart = (typeof TOKEN_KEYS)[number] | "provider";
export type CallbackLink = Record<CallbackPart, string>;
export type CallbackReading = { complete: true; link: CallbackLink } | { complete: false; missing: CallbackPart[] };

const urlListSchema = z.array(z.string());

// The provider sits between the scheme and ".login-callback"; without the suffix the whole
// rest of the address counts, up to a second scheme prefix.
function providerOf(url: string): string {
  const suffixAt = url.indexOf(LOGIN_CALLBACK_SUFFIX);
  const head = suffixAt === -1 ? url : url.slice(0, suffixAt);
  const prefixAt = head.indexOf(DEEP_LINK_PREFIX);
  if (prefixAt === -1) return "";
  const rest = head.slice(prefixAt + DEEP_LINK_PREFIX.length);
  const nextPrefixAt = rest.indexOf(DEEP_LINK_PREFIX);
  return nextPrefixAt === -1 ? rest : rest.slice(0, nextPrefixAt);
}

// Reads the sign-in result from a callback link: the tokens from the form-encoded fragment and
// the provider from the address. A part that is absent or empty counts as missing.
export function readCallbackLink(url: string): CallbackReading {
  const hashAt = url.indexOf("#");
  const fragment = new URLSearchParams(hashAt === -1 ? "" : url.slice(hashAt + 1));
  const link: CallbackLink = {
    access_token: fragment.get("access_token") ?? "",
    refresh_token: fragment.get("refresh_token") ?? "",
    provider_token: fragment.get("provider_token") ?? "",
    provider: providerOf(url),
  };
  const missing = (Object.keys(link) as CallbackPart[]).filter((part) => link[part] === "");
  return missing.length === 0 ? { complete: true, link } : { complete: false, missing };
}

// The main window comes to the front, where the sign-in's outcome is shown.
async function bringToFront(): Promise<void> {
  const mainWindow = getCurrentWindow();
  await mainWindow.unminimize();
  await mainWindow.show();
  await mainWindow.setFocus();
}

async function showSignInError(message: string): Promise<void> {
  await router.navigate({ to: "/login", search: { error: message, redirect: "" } });
  await bringToFront();
}

async function handleUrlList(urls: readonly string[]): Promise<void> {
  const reading = readCallbackLink(urls[0] ?? "");
  if (!reading.complete) {
    // Names only: a token's value must never reach a report.
    reportError("Auth data incomplete.", { missing: reading.missing });
    await showSignInError("Unknown error.");
    return;
  }
  const { access_token, refresh_token, provider_token, provider } = reading.link;

  const { data, error } = await supabase.auth.setSession({ access_token, refresh_token });
  if (error) {
    reportError(error);
    await showSignInError(error.message);
    return;
  }
  if (!data.user) throw new Error("The back end set the session without a user");
  identifyUser(data.user.id, data.user.email);

  const { error: writeError } = await supabase
    .from("integrations")
    .upsert({ user_id: data.user.id, name: provider, notion_access_token: provider_token }, { onConflict: "user_id,name" });
  if (writeError) {
    reportError(writeError);
    // Half a sign-in is none: with the session kept, the sign-in view's guard would send the
    // user on to the settings and the failure would pass for success.
    await discardStoredSession();
    await showSignInError(writeError.message);
    return;
  }
  // A new token (a reconnect from the settings view): every window reads the integration rows
  // and the databases afresh, and the next send uses it.
  void integrationsUpdatedEvent.emit();

  await router.navigate({ to: "/" });
  await bringToFront();
}

function handleInBackground(urls: readonly string[]): void {
  handleUrlList(urls).catch(reportError);
}

// Takes the sign-in callback links of the main window: the one the program was started with, if
// any, and every one that arrives later. Each list is handled on its own; nothing is awaited.
export function handleDeepLinks(): void {
  invoke<string[] | null>("deep_link|get_current")
    .then((urls) => {
      if (urls && urls.length > 0) handleInBackground(urls);
    })
    .catch(reportError);

  listen<unknown>("DeepLinkOpened", ({ payload }) => {
    const urls = urlListSchema.safeParse(payload);
    if (urls.success) handleInBackground(urls.data);
    else reportError(urls.error, { event: "DeepLinkOpened" });
  }).catch(reportError);
}
