import { cn } from "@jotspark/shared";
import type { ReactNode } from "react";

export interface IconProps {
  // Sets another size than the default 1.5 rem square, among other things.
  className?: string;
}

// A 24 by 24 unit outline picture, stroked in the current text colour.
function OutlineIcon({ className, children }: IconProps & { children: ReactNode }) {
  return (
    <svg
      className={cn("size-6", className)}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export const Bold = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M6.75 3.75h6a4.125 4.125 0 0 1 0 8.25h-6Zm0 8.25h7.5a4.125 4.125 0 0 1 0 8.25h-7.5Z" />
  </OutlineIcon>
);

export const Italic = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M10.5 3.75h7.5M6 20.25h7.5M14.25 3.75l-4.5 16.5" />
  </OutlineIcon>
);

export const StrikeThrough = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M3.75 12h16.5M16.5 6.75c-.75-1.8-2.5-3-4.5-3-2.5 0-4.5 1.5-4.5 3.75 0 1.2.6 2.1 1.6 2.8M7.5 17.25c.75 1.8 2.5 3 4.5 3 2.5 0 4.5-1.5 4.5-3.75 0-.9-.3-1.6-.9-2.2" />
  </OutlineIcon>
);

export const NumberedList = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M9.75 6h10.5M9.75 12h10.5M9.75 18h10.5M4.5 4.5l1.5-.75v4.5M4.5 8.25h3M4.125 11.25a1.5 1.5 0 1 1 2.25 1.3L4.125 15h3M4.125 17.25h2.25a.75.75 0 0 1 0 1.5h-1.5 1.5a.75.75 0 0 1 0 1.5h-2.25" />
  </OutlineIcon>
);

export const ListBullet = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M8.25 6h12M8.25 12h12M8.25 18h12M3.75 6h.008v.008H3.75Zm0 6h.008v.008H3.75Zm0 6h.008v.008H3.75Z" />
  </OutlineIcon>
);

export const Check = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="m4.5 12.75 6 6 9-13.5" />
  </OutlineIcon>
);

export const CodeBracket = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M17.25 6.75 22.5 12l-5.25 5.25m-10.5 0L1.5 12l5.25-5.25m7.5-3-4.5 16.5" />
  </OutlineIcon>
);

export const PaperAirplane = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M6 12 3.27 3.13A59.8 59.8 0 0 1 21.49 12 59.8 59.8 0 0 1 3.27 20.88L6 12Zm0 0h7.5" />
  </OutlineIcon>
);

export const Plus = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M12 4.5v15m7.5-7.5h-15" />
  </OutlineIcon>
);

export const Pin = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M13.5 6H5.25A2.25 2.25 0 0 0 3 8.25v10.5A2.25 2.25 0 0 0 5.25 21h10.5A2.25 2.25 0 0 0 18 18.75V10.5m-10.5 6L21 3m0 0h-5.25M21 3v5.25" />
  </OutlineIcon>
);

export const Trash = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="m14.74 9-.35 9m-4.78 0-.35-9m9.97-3.21c.34.05.68.11 1.02.17m-1.02-.17L18.16 19.67A2.25 2.25 0 0 1 15.92 21.75H8.08a2.25 2.25 0 0 1-2.24-2.08L4.77 5.79m14.46 0a48.1 48.1 0 0 0-3.48-.4m-12 .57c.34-.06.68-.12 1.02-.17m0 0a48.1 48.1 0 0 1 3.48-.4m7.5 0v-.92c0-1.18-.91-2.16-2.09-2.2a51.96 51.96 0 0 0-3.32 0c-1.18.04-2.09 1.02-2.09 2.2v.92m7.5 0a48.67 48.67 0 0 0-7.5 0" />
  </OutlineIcon>
);

// Six circles of radius 1 in two rows of three: the drag handle of a pinned note's title strip.
export const DragHorizontal = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    {[8, 16].map((y) => [4, 12, 20].map((x) => <circle key={`${x}-${y}`} cx={x} cy={y} r={1} />))}
  </OutlineIcon>
);

export const Sun = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M12 3v2.25m6.36.39-1.59 1.59M21 12h-2.25m-.39 6.36-1.59-1.59M12 18.75V21m-4.77-4.23-1.59 1.59M5.25 12H3m4.23-4.77L5.64 5.64M15.75 12a3.75 3.75 0 1 1-7.5 0 3.75 3.75 0 0 1 7.5 0Z" />
  </OutlineIcon>
);

export const Moon = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M21.75 15A9.72 9.72 0 0 1 18 15.75 9.75 9.75 0 0 1 8.25 6c0-1.33.27-2.6.75-3.75A9.75 9.75 0 0 0 2.25 12 9.75 9.75 0 0 0 12 21.75a9.75 9.75 0 0 0 9.75-6.75Z" />
  </OutlineIcon>
);

export const SignOut = ({ className }: IconProps) => (
  <OutlineIcon className={className}>
    <path d="M15.75 9V5.25A2.25 2.25 0 0 0 13.5 3h-6a2.25 2.25 0 0 0-2.25 2.25v13.5A2.25 2.25 0 0 0 7.5 21h6a2.25 2.25 0 0 0 2.25-2.25V15m3 0 3-3m0 0-3-3m3 3H9" />
  </OutlineIcon>
);
