// A failed table read, as an error that keeps what the back end answered: its status (0 when no
// answer came: the back end could not be reached) and its error code.
export class TableReadError extends Error {
  readonly status: number;
  readonly code: string;

  constructor(failure: { message: string; code?: string | null }, status: number) {
    super(failure.message);
    this.name = "TableReadError";
    this.status = status;
    this.code = failure.code ?? "";
  }
}

// The back end answered a single-row read with no row (or more than one).
export function isNoSingleRow(error: unknown): boolean {
  return error instanceof TableReadError && error.code === "PGRST116";
}

// The back end answered, and its answer was a refusal of the caller (no or an invalid session).
export function isTableRefusal(error: unknown): boolean {
  return error instanceof TableReadError && (error.status === 401 || error.status === 403);
}
