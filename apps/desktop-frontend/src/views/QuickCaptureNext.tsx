// Route view whose content lands with its own change; the route already resolves to it.
export function QuickCaptureNext() {
  return null;
}
