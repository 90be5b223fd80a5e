#pragma once
// The process's own copy of its arguments is readable by every local user (/proc/<pid>/cmdline)
// for as long as it runs; a sign-in link among them carries tokens.

namespace app {

// Overwrites with NUL bytes, in the argument memory itself, the query and fragment of every
// argument after the program path that is a URL. Call it once the arguments have been copied.
void forget_url_secrets(int argc, char** argv);

}  // namespace app
