/*
 * Passes the arguments to fluvane::command, whose result becomes the exit status.
 */
#include "command.hpp"

int main(int argc, char** argv) { return fluvane::command(argc, argv); }
