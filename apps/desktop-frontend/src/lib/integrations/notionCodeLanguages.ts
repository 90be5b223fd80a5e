// The languages a Notion code block may name, and the editor's (and highlighters') language words
// that stand for each.
export const NOTION_CODE_LANGUAGES = [
  "abap", "abc", "agda", "arduino", "ascii art", "assembly", "bash", "basic", "bnf", "c", "c#", "c++", "clojure",
  "coffeescript", "coq", "css", "dart", "dhall", "diff", "docker", "ebnf", "elixir", "elm", "erlang", "f#", "flow",
  "fortran", "gherkin", "glsl", "go", "graphql", "groovy", "haskell", "hcl", "html", "idris", "java", "javascript",
  "json", "julia", "kotlin", "latex", "less", "lisp", "livescript", "llvm ir", "lua", "makefile", "markdown",
  "markup", "matlab", "mathematica", "mermaid", "nix", "notion formula", "objective-c", "ocaml", "pascal", "perl",
  "php", "plain text", "powershell", "prolog", "protobuf", "purescript", "python", "r", "racket", "reason", "ruby",
  "rust", "sass", "scala", "scheme", "scss", "shell", "smalltalk", "solidity", "sql", "swift", "toml",
  "typescript", "vb.net", "verilog", "vhdl", "visual basic", "webassembly", "xml", "yaml", "java/c/c++/c#",
] as const;

export type NotionCodeLanguage = (typeof NOTION_CODE_LANGUAGES)[number];

const NOTION_NAMES: ReadonlySet<string> = new Set(NOTION_CODE_LANGUAGES);

// Short names and other spellings, as code fences and highlighters' "language-…" classes write them.
const ALIASES: Record<string, NotionCodeLanguage> = {
  js: "javascript", jsx: "javascript", mjs: "javascript", cjs: "javascript", node: "javascript",
  ts: "typescript", tsx: "typescript", mts: "typescript",
  py: "python", py3: "python", python3: "python",
  rb: "ruby", rs: "rust", golang: "go", kt: "kotlin", kts: "kotlin", hs: "haskell", jl: "julia", pl: "perl",
  ex: "elixir", exs: "elixir", erl: "erlang", clj: "clojure", ml: "ocaml", scm: "scheme", rkt: "racket",
  sol: "solidity", coffee: "coffeescript", asm: "assembly", ll: "llvm ir", wl: "mathematica",
  sh: "shell", zsh: "shell", console: "shell", "shell-session": "shell", shellsession: "shell",
  ps1: "powershell", pwsh: "powershell",
  cs: "c#", csharp: "c#", cpp: "c++", cxx: "c++", cc: "c++", hpp: "c++", h: "c", fs: "f#", fsharp: "f#",
  objc: "objective-c", objectivec: "objective-c", vb: "visual basic", vbnet: "vb.net",
  yml: "yaml", md: "markdown", tex: "latex", dockerfile: "docker", make: "makefile", mk: "makefile",
  proto: "protobuf", wasm: "webassembly", wat: "webassembly", gql: "graphql", tf: "hcl", patch: "diff",
  htm: "html", xhtml: "html", svg: "xml", jsonc: "json", json5: "json",
  mysql: "sql", pgsql: "sql", postgres: "sql", postgresql: "sql", plsql: "sql",
  text: "plain text", txt: "plain text", plaintext: "plain text", plain: "plain text",
};

// The Notion language of a code block whose language is `language` (the editor's "language"
// attribute); "plain text" when it names none or one Notion does not know.
export function notionCodeLanguage(language: unknown): NotionCodeLanguage {
  if (typeof language !== "string") return "plain text";
  const word = language.trim().toLowerCase();
  if (NOTION_NAMES.has(word)) return word as NotionCodeLanguage;
  return ALIASES[word] ?? "plain text";
}
