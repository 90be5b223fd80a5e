// Records every request the page sends through fetch, as it goes on the wire, and lets it
// through to its address.
import { vi } from "vitest";

export interface SentRequest {
  method: string;
  url: URL;
  headers: Record<string, string>;
  body: string;
}

const passOn = globalThis.fetch;

// Replaces any recorder set up before.
export function recordRequests(): SentRequest[] {
  const sent: SentRequest[] = [];
  vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
    const request = new Request(input, init);
    sent.push({
      method: request.method,
      url: new URL(request.url),
      headers: Object.fromEntries(request.headers),
      body: request.body ? await request.clone().text() : "",
    });
    return passOn(request);
  });
  return sent;
}
