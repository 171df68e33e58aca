/*
 * Passes the arguments to run_zed, whose result becomes the exit status.
 */
#include "platform/posix/program.h"

int main(int argc, char** argv) {
  return zed::posix::run_zed(argc, argv);
}
