// The Notion mark as a plain outline: a slanted page with an "N", drawn in the current text colour.
export function NotionLogo({ className }: { className?: string }) {
  return (
    <svg
      className={className}
      viewBox="0 0 24 24"
      width="20"
      height="20"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.8"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M4.5 4.2 15.8 3.2 19.5 6v14.3L8.3 21 4.5 17.8Z" />
      <path d="M8.6 16.5V8.4l6.6 8.1V7.6" strokeLinecap="round" />
    </svg>
  );
}
