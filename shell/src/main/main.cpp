#include "app.hpp"

// The program reads no command-line options; a second copy hands its arguments to the running one.
int main() { app::main(); }
