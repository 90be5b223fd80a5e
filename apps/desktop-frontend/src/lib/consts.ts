// The only place the front end spells window labels.
export const MAIN_WINDOW_LABEL = "main";
export const QUICK_CAPTURE_WINDOW_LABEL = "quick-capture";
// A pinned-note window is labelled with this prefix followed by the note id in decimal.
export const PINNED_NOTE_WINDOW_LABEL_PREFIX = "pinned-note-";
