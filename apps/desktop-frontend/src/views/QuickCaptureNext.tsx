import { useQueryClient } from "@tanstack/react-query";
import { getRouteApi, Navigate } from "@tanstack/react-router";
import { notesList } from "../api/notes";

const nextRouteApi = getRouteApi("/quick-capture/next/$noteId");

// Position of the note to show after the one at `deleted` left the list (-1: it was not in it):
// the next older one after the newest, else the one just newer, within the list.
export function neighbourPosition(deleted: number, length: number): number {
  const next = deleted === 0 ? deleted + 1 : deleted - 1;
  return Math.min(Math.max(next, 0), length - 1);
}

// Entered right after the open note left the list: opens its neighbour. The cached list may still
// hold the note that left.
export function QuickCaptureNext() {
  const { noteId } = nextRouteApi.useParams();
  const list = useQueryClient().getQueryData(notesList.queryKey);
  if (!list || list.length === 0) return <Navigate to="/quick-capture" replace />;
  const deleted = list.findIndex((note) => String(note.id) === noteId);
  const neighbour = list[neighbourPosition(deleted, list.length)];
  return <Navigate to="/quick-capture/$noteId" params={{ noteId: String(neighbour.id) }} replace />;
}
