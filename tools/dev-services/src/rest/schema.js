// The two tables of the back end as the program uses them, with the access rule that each
// user sees and writes only rows whose user_id is their own.

export const ENUMS = { integration_name: ["notion"] };

export const TABLES = {
  user_data: {
    columns: {
      user_id: "text",
      theme: "text",
      typography_size: "text",
      note_background_opacity: "numeric",
      run_on_start: "boolean",
      quick_capture_hotkey: "text",
      clipboard_capture_hotkey: "text",
    },
    primaryKey: ["user_id"],
    notNull: ["user_id"],
    defaults: {},
    // Rows come from the back end itself when an account is created, never from a client.
    clientsMayInsert: false,
  },
  integrations: {
    columns: {
      user_id: "text",
      name: "integration_name",
      enabled: "boolean",
      notion_access_token: "text",
      notion_notes_database_id: "text",
    },
    primaryKey: ["user_id", "name"],
    notNull: ["user_id", "name"],
    // New connections receive notes until someone turns them off.
    defaults: { enabled: true },
    clientsMayInsert: true,
  },
};

/** The settings row every new account starts with. */
export function newUserDataRow(userId) {
  return {
    user_id: userId,
    theme: "light",
    typography_size: "base",
    note_background_opacity: 80,
    // Off, so a development build never writes a start-at-login entry unasked.
    run_on_start: false,
    quick_capture_hotkey: "",
    clipboard_capture_hotkey: "",
  };
}
