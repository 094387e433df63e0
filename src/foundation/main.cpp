/*
 * Hands the process's arguments to QuorvelMain, whose result becomes the exit status.
 */
#include "foundation/init.h"

int main(int argc, char** argv) { return QuorvelMain(argc, argv); }
