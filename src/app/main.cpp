/*
 * Passes the command line to runVellmore and exits with its result.
 */
#include "window/startup.h"

int main(int argc, char** argv) {
    return vellmore::app::runVellmore(argc, argv);
}
