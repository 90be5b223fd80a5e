// How long a task waits at most for the first content: a hidden window (the capture window is made
// hidden) paints no frame until it is shown.
export const FIRST_CONTENT_CEILING_MS = 3000;

// Runs `task` once, after the element has received its first content and a frame has been drawn
// with it, or after the ceiling, whichever comes first: start-up work that the first view does not
// need then stays off its way.
export function afterFirstContent(element: Element, task: () => void): void {
  let done = false;
  const runOnce = () => {
    if (done) return;
    done = true;
    task();
  };
  const afterNextFrame = () => requestAnimationFrame(() => setTimeout(runOnce, 0));
  setTimeout(runOnce, FIRST_CONTENT_CEILING_MS);
  if (element.childNodes.length > 0) {
    afterNextFrame();
    return;
  }
  const observer = new MutationObserver(() => {
    observer.disconnect();
    afterNextFrame();
  });
  observer.observe(element, { childList: true });
}
