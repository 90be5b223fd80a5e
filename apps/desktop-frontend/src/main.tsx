// The build settings are validated before anything else runs: a bad one throws here and the
// window shows nothing.
import "./lib/env";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import "./styles.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
