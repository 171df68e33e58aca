// Descriptors 0 to 2 are standard input, output and error whatever the program was started
// with. One that was closed is opened on /dev/null before anything else is opened, so that
// nothing the program opens (a serial device) lands there and gets the screen or the trace.
#pragma once

namespace zed::posix {

// False when a closed one could not be filled (no /dev/null): the program must not go on.
bool make_standard_streams_safe();

}  // namespace zed::posix
