/*
 * Passes the arguments to CorvadMain() and returns its result as exit status.
 */
#include "app/shell/app_shell.h"

int main(int argc, char** argv) { return CorvadMain(argc, argv); }
