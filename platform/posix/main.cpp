#include "app/hook.h"

int main() { zed::zed_main(); }
