import { useQueryClient } from "@tanstack/react-query";
import { getRouteApi, Navigate } from "@tanstack/react-router";
import { notesList } from "../api/notes";
import { neighbourId } from "../lib/noteNeighbour";

const nextRouteApi = getRouteApi("/quick-capture/next/$noteId");

// Entered right after the open note left the list: opens its neighbour. The cached list may still
// hold the note that left.
export function QuickCaptureNext() {
  const { noteId } = nextRouteApi.useParams();
  const neighbour = neighbourId(useQueryClient().getQueryData(notesList.queryKey), noteId);
  if (neighbour === undefined) return <Navigate to="/quick-capture" replace />;
  return <Navigate to="/quick-capture/$noteId" params={{ noteId: String(neighbour) }} replace />;
}
