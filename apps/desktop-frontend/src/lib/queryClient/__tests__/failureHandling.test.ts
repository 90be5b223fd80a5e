import { AuthSessionMissingError } from "@supabase/supabase-js";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { testEnv } from "../../../__tests__/support/testEnv";
import { reportError } from "../../errorReporting";
import { queryClient } from "../index";

vi.mock("../../env", async () => ({ env: (await import("../../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../errorReporting", () => ({ reportError: vi.fn() }));
vi.mock("sonner", () => ({ toast: { error: vi.fn() } }));

const builds = {
  development: { IS_DEV: true, IS_PROD: false },
  production: { IS_DEV: false, IS_PROD: true },
};

let consoleError: { mock: { calls: unknown[][] }; mockRestore(): void };
beforeEach(() => {
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  vi.mocked(reportError).mockClear();
  vi.mocked(toast.error).mockClear();
});
afterEach(() => {
  Object.assign(testEnv, builds.development);
  consoleError.mockRestore();
  queryClient.clear();
});

describe("a failed query", () => {
  const backEndError = new Error("JWT expired");
  const signedOut = new AuthSessionMissingError();

  it.each([
    ["development", backEndError, {}, { console: true, report: false, toast: false }],
    ["development", signedOut, {}, { console: true, report: false, toast: false }],
    ["production", backEndError, {}, { console: false, report: true, toast: false }],
    ["production", signedOut, {}, { console: false, report: false, toast: false }],
    ["production", backEndError, { show_error_notification: true }, { console: false, report: true, toast: true }],
  ] as const)("in a %s build, failing with %s and meta %o", async (build, error, meta, seen) => {
    Object.assign(testEnv, builds[build]);
    await expect(
      queryClient.fetchQuery({
        queryKey: ["user_data", "get"],
        queryFn: () => Promise.reject(error),
        meta,
      }),
    ).rejects.toBe(error);

    expect(consoleError.mock.calls.some(([logged]) => logged === error)).toBe(seen.console);
    expect(vi.mocked(reportError).mock.calls).toEqual(seen.report ? [[error]] : []);
    expect(vi.mocked(toast.error).mock.calls).toEqual(seen.toast ? [["Failed to fetch data from server."]] : []);
  });

  it("is not tried again", async () => {
    const queryFn = vi.fn(() => Promise.reject(new Error("down")));
    const query = queryClient.getQueryCache().build(queryClient, { queryKey: ["note", "get", 1], queryFn });
    await query.fetch().catch(() => {});
    expect(queryFn).toHaveBeenCalledTimes(1);
  });
});

describe("a failed write", () => {
  const failure = new Error("PATCH failed");
  const run = (options: object) =>
    queryClient
      .getMutationCache()
      .build(queryClient, { mutationFn: () => Promise.reject(failure), ...options })
      .execute(undefined)
      .catch(() => {});

  it.each(["development", "production"] as const)(
    "without a handler of its own is reported and shows the server toast (%s build)",
    async (build) => {
      Object.assign(testEnv, builds[build]);
      await run({});
      expect(vi.mocked(reportError).mock.calls).toEqual([[failure]]);
      expect(vi.mocked(toast.error).mock.calls).toEqual([["Server communication error."]]);
      expect(consoleError.mock.calls.some(([logged]) => logged === failure)).toBe(build === "development");
    },
  );

  it("with a handler of its own is left to that handler", async () => {
    const onError = vi.fn();
    await run({ onError });
    expect(onError).toHaveBeenCalled();
    expect(reportError).not.toHaveBeenCalled();
    expect(toast.error).not.toHaveBeenCalled();
  });

  it("is not tried again", async () => {
    const mutationFn = vi.fn(() => Promise.reject(failure));
    await run({ mutationFn });
    expect(mutationFn).toHaveBeenCalledTimes(1);
  });
});
