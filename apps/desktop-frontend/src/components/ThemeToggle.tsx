import { useId, useState } from "react";

export type Theme = "light" | "dark";

export interface ThemeToggleProps {
  initialTheme: Theme;
  onChangeTheme: (theme: Theme) => void;
}

function SunIcon() {
  return (
    <svg className="swap-off h-8 w-8 fill-none stroke-current" viewBox="0 0 24 24" strokeWidth="1.8" strokeLinecap="round" aria-hidden="true">
      <circle cx="12" cy="12" r="4" />
      <path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4" />
    </svg>
  );
}

function MoonIcon() {
  return (
    <svg className="swap-on h-8 w-8 fill-none stroke-current" viewBox="0 0 24 24" strokeWidth="1.8" strokeLinejoin="round" aria-hidden="true">
      <path d="M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5Z" />
    </svg>
  );
}

// A switch between the sun (light) and the moon (dark). The page's theme follows the saved row,
// not this control.
export function ThemeToggle({ initialTheme, onChangeTheme }: ThemeToggleProps) {
  const [dark, setDark] = useState(initialTheme === "dark");
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <label className="text-sm font-medium" htmlFor={id}>
        Theme
      </label>
      <label className="swap text-primary">
        <input
          id={id}
          type="checkbox"
          checked={dark}
          onChange={(event) => {
            setDark(event.target.checked);
            onChangeTheme(event.target.checked ? "dark" : "light");
          }}
        />
        <SunIcon />
        <MoonIcon />
      </label>
    </div>
  );
}
