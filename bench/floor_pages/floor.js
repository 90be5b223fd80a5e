// What both floor pages share: the editor laid out as the capture window's (its box, font and
// text, handed over in the address's hash by capture_road.js), and the probes the benchmark reads.
export function layOut(element) {
  const layout = JSON.parse(decodeURIComponent(location.hash.slice(1)));
  Object.assign(element.style, {
    position: 'absolute', left: `${layout.left}px`, top: `${layout.top}px`, width: `${layout.width}px`,
    height: `${layout.height}px`, boxSizing: 'border-box', padding: layout.padding, font: layout.font,
    lineHeight: layout.lineHeight, color: layout.color, whiteSpace: 'pre-wrap', outline: 'none', margin: '0',
  });
  document.body.style.cssText = `margin:0;background:${layout.background}`;
  return layout;
}

// The keys as they arrive and the store's commits, in the page's time.
export const probe = (window.__probe = { keys: [], commits: [], ready: false });
addEventListener('keydown', () => probe.keys.push(performance.now()), true);
