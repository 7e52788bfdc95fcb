/*
 * Hands the command line to run_kestrova and returns its result as the exit code.
 */
#include "shell/startup.h"

int main(int argc, char** argv)
{
    return run_kestrova(argc, argv);
}
