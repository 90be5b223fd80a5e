import { useEffect } from "react";
import { releaseUnfinishedSends } from "../api/notes";
import { reportError } from "../lib/errorReporting";
import { CAPTURE_PAGE_SENDER } from "./useSendNote";

// When the capture page starts, the notes whose send an earlier page left unfinished come back
// into the list (never sent again on their own).
export function useReleaseUnfinishedSends(): void {
  useEffect(() => {
    releaseUnfinishedSends(CAPTURE_PAGE_SENDER).catch(reportError);
  }, []);
}
