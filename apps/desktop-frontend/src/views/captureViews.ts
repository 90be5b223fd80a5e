// The capture window's views, loaded together as one chunk (see the router).
export { QuickCapture } from "./QuickCapture";
export { QuickCaptureEdit } from "./QuickCaptureEdit";
export { QuickCaptureNext } from "./QuickCaptureNext";
