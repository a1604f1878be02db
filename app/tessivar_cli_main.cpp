/*
 * Passes the arguments to run, whose result becomes the exit status.
 */
#include "app/cli/cli.h"

int main(int argc, char** argv) {
    return tessivar::cli::run(argc, argv);
}
