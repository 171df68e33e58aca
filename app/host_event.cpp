// The driver's call out to its host. The utility switches on no event of its own, so there is
// nothing to do.
#include "serial/port.h"

namespace zed {
void notify_host_event() {}
}  // namespace zed
