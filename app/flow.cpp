// Placeholder until the program flow lands.
#include "app/hook.h"
#include "platform/console.h"

namespace zed {
int16_t FALSE;
int16_t TRUE;

void zed_main() { terminate(); }
}  // namespace zed
