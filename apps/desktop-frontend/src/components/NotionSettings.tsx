import { useQuery } from "@tanstack/react-query";
import { useCallback, useEffect, useId, useState } from "react";
import { useMutationSignIn } from "../api/auth";
import { integrationsGet, useMutationIntegrationsUpdateOne } from "../api/integrations";
import type { NotionDatabase } from "../api/notion";
import { userGet } from "../api/users";
import { useSettingSave } from "../hooks/useSettingSave";
import { reportError } from "../lib/errorReporting";
import { pendingSettingsOf } from "../lib/pendingSettings";
import { LogInButton } from "./LogInButton";
import { NotionLogo } from "./NotionLogo";

const NOTION = "notion";
const DATABASE_COLUMN = "notion_notes_database_id";

export interface NotionSettingsProps {
  // The databases of the Notion search; absent while it has no result.
  notionDatabaseData?: Pick<NotionDatabase, "id" | "title">[];
}

// The database choice of a signed-in user, written to the integration row 300 ms after the last
// change.
function DatabaseChoice({ databases, userId }: { databases: Pick<NotionDatabase, "id" | "title">[]; userId?: string }) {
  const { data: integration } = useQuery(integrationsGet(NOTION));
  const { mutateAsync } = useMutationIntegrationsUpdateOne();
  const target = `integration:${NOTION}` as const;
  // A choice that an earlier run could not write any more is shown, and written now.
  const [waiting] = useState(() => {
    const value = userId === undefined ? undefined : pendingSettingsOf(userId, target)[DATABASE_COLUMN];
    return typeof value === "string" ? value : undefined;
  });
  const [selected, setSelected] = useState(() => waiting ?? integration?.notion_notes_database_id ?? "");
  const id = useId();

  const write = useCallback(
    async (databaseId: string) => {
      if (userId === undefined) {
        reportError(new Error("User data not found."));
        return;
      }
      await mutateAsync({ name: NOTION, user_id: userId, notion_notes_database_id: databaseId });
    },
    [mutateAsync, userId],
  );
  const onSelectNotesDatabase = useSettingSave(userId, target, DATABASE_COLUMN, write);
  useEffect(() => {
    if (waiting !== undefined) onSelectNotesDatabase(waiting);
  }, [waiting, onSelectNotesDatabase]);

  return (
    <div className="flex flex-col gap-1">
      <label className="text-sm font-medium" htmlFor={id}>
        Clipboard notes database
      </label>
      <select
        id={id}
        className="select select-bordered w-full max-w-xs"
        value={selected}
        onChange={(event) => {
          setSelected(event.target.value);
          onSelectNotesDatabase(event.target.value);
        }}
      >
        <option value="" disabled hidden>
          Not selected
        </option>
        {databases.map((database) => (
          <option key={database.id} value={database.id}>
            {database.title[0]?.plain_text ?? ""}
          </option>
        ))}
      </select>
      <p className="text-sm opacity-70">All notes captured from the clipboard will be saved here.</p>
      {!integration?.notion_notes_database_id && (
        <p className="text-sm text-warning">Please select a Notion database to continue.</p>
      )}
    </div>
  );
}

export function NotionSettings({ notionDatabaseData }: NotionSettingsProps) {
  const { data: user } = useQuery(userGet);
  const signIn = useMutationSignIn("notion");

  if (!notionDatabaseData || notionDatabaseData.length === 0) {
    return (
      <LogInButton logInFunction={() => signIn.mutateAsync()} Icon={NotionLogo}>
        Sign in with Notion
      </LogInButton>
    );
  }
  return <DatabaseChoice databases={notionDatabaseData} userId={user?.user.id} />;
}
