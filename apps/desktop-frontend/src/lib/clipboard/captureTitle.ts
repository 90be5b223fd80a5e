import { format } from "date-fns";

// "Clipboard note 09:05, 3 Jan": 24-hour time, day of the month, English month, local time.
export function clipboardCaptureTitle(at: Date): string {
  return format(at, "'Clipboard note 'HH:mm, d MMM");
}
