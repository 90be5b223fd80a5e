// A query as the persisted cache record stores it: a successful read of `data`.
export function storedQuery(
  queryKey: unknown[],
  data: unknown,
  dataUpdatedAt: number,
  { dataUpdateCount = 1, fetchStatus = "idle" }: { dataUpdateCount?: number; fetchStatus?: "idle" | "fetching" } = {},
) {
  return {
    queryKey,
    queryHash: JSON.stringify(queryKey),
    state: {
      data,
      dataUpdateCount,
      dataUpdatedAt,
      error: null,
      errorUpdateCount: 0,
      errorUpdatedAt: 0,
      fetchFailureCount: 0,
      fetchFailureReason: null,
      fetchMeta: null,
      isInvalidated: false,
      status: "success",
      fetchStatus,
    },
  };
}
