/// <reference types="vite/client" />

// The program's version, fixed at build time from package.json (see vite.config.ts).
declare const APP_VERSION: string;
