import { useQuery } from "@tanstack/react-query";
import { Navigate, Outlet, useRouterState } from "@tanstack/react-router";
import { useCallback, useEffect } from "react";
import { notesList, useMutationNotesCreate } from "../api/notes";
import { userDataGet } from "../api/userData";
import { NoNotesMessage } from "../components/NoNotesMessage";
import { useReleaseUnfinishedSends } from "../hooks/useReleaseUnfinishedSends";
import { blurWindow } from "../hooks/useSendNote";
import { HIDE_SHORTCUT, useWindowShortcut } from "../hooks/useWindowShortcut";
import { reportError } from "../lib/errorReporting";
import { logoutEvent } from "../lib/events/windowEvents";
import { getCurrentWindow } from "../lib/windows/findWindow";

// The capture window's page: the note list, and the open note as its child view.
export function QuickCapture() {
  useReleaseUnfinishedSends();
  // Read afresh when the window starts: a list restored from the persisted cache may still name a
  // note sent or deleted just before the program ended.
  const list = useQuery({ ...notesList, refetchOnMount: "always" });
  // A note takes the user id of the settings row, so the first one waits until the row is here.
  const { data: userData } = useQuery(userDataGet);
  const createNote = useMutationNotesCreate();
  const isExactlyCapture = useRouterState({
    select: (state) => state.matches[state.matches.length - 1]?.routeId === "/quick-capture",
  });

  const onLogOutHandler = useCallback(() => {
    getCurrentWindow().close().catch(reportError);
  }, []);
  logoutEvent.useListen(onLogOutHandler);

  const onCreateNewNote = useCallback(() => createNote.mutate({}), [createNote.mutate]);
  // Escape hides the window whatever it shows, the empty state and a note still loading too.
  useWindowShortcut(HIDE_SHORTCUT, blurWindow);

  const isEmpty = list.isSuccess && list.data.length === 0;
  // A create that failed is not made again on its own: its failure was shown, and the empty state
  // lets the user try again. A list that holds notes again ends that.
  const { isError: createFailed, reset: forgetFailedCreate } = createNote;
  useEffect(() => {
    if (list.isSuccess && !isEmpty && createFailed) forgetFailedCreate();
  }, [list.isSuccess, isEmpty, createFailed, forgetFailedCreate]);
  const canCreate =
    isEmpty && !list.isFetching && userData !== undefined && !createNote.isPending && !createFailed;
  useEffect(() => {
    if (canCreate) onCreateNewNote();
  }, [canCreate, onCreateNewNote]);

  if (isEmpty) return <NoNotesMessage onCreateNewNote={onCreateNewNote} />;
  if (list.isSuccess && isExactlyCapture) {
    if (list.isFetching) return null;
    return <Navigate to="/quick-capture/$noteId" params={{ noteId: String(list.data[0].id) }} replace />;
  }
  return <Outlet />;
}
