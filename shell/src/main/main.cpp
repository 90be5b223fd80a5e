/*
 * Hands the process's arguments to app::main, which never returns.
 */
#include "app.hpp"

int main(int argc, char** argv) { app::main(argc, argv); }
