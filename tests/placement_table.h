// Where a UART may sit: one table of command tails and what the placement rule says of each,
// on the simulated PC (UARTs at 3F8, 2F8, 3E8 and 2E8) and beside a device (no other UART).
// The host suites run it through each home; the DOSBox suite has the DOS rows of its own.
#pragma once

#include "serial/port.h"

namespace zed::placement {

struct PlacementCase {
  const char* tail;
  Placement on_sim;
  Placement on_device;
  bool names_port;  // false: the help screen, no port named at all
};

constexpr Placement kSound = Placement::kSound;
constexpr Placement kBoard = Placement::kSystemBoard;
constexpr Placement kPic = Placement::kInterruptController;
constexpr Placement kUart = Placement::kOtherUart;
constexpr Placement kKeyboard = Placement::kKeyboardIrq;

inline constexpr PlacementCase kPlacementCases[] = {
    // The system board: 000 to 0FF, with 16-bit wrap.
    {"H040 I4", kBoard, kBoard, true},  // the timer
    {"H019 I3", kBoard, kBoard, true},  // 019 .. 01F: just below the 8259
    {"H01A I4", kPic, kPic, true},      // 01A .. 020: the MSR on the 8259's command port
    {"26 I4", kPic, kPic, true},        // 01A again, in decimal
    {"H021 I3", kPic, kPic, true},      // the RBR on the mask
    {"33 I3", kPic, kPic, true},        // 021
    {"H022 I3", kBoard, kBoard, true},  // 022 .. 028: past the 8259, still on the board
    {"H0F9 I3", kBoard, kBoard, true},  // 0F9 .. 0FF
    {"H0FA I3", kBoard, kBoard, true},  // 0FA .. 100: the first on the board is enough
    {"H100 I4", kSound, kSound, true},  // 100 .. 106: the first a card can have
    {"-1 I4", kBoard, kBoard, true},    // FFFF, then 0000 .. 0005: the DMA controller
    {"-6 I3", kBoard, kBoard, true},    // FFFA .. FFFF, then 0000
    {"-7 I3", kSound, kSound, true},    // FFF9 .. FFFF
    {"X H01A I5", kPic, kPic, true},    // the letter X changes nothing
    // Another UART's registers, base to base + 7, without being its base.
    {"H3F9 I4", kUart, kSound, true},   // COM1's IER to its scratch register
    {"1017 I4", kUart, kSound, true},   // 3F9 again, in decimal
    {"H3F3 I4", kUart, kSound, true},   // 3F3 .. 3F9: the MCR on COM1's THR
    {"H2F1 I3", kSound, kSound, true},  // 2F1 .. 2F7: just below COM2
    {"H2F2 I3", kUart, kSound, true},   // 2F2 .. 2F8: the MSR on COM2's THR
    {"H2F9 I3", kUart, kSound, true},   // the LCR on COM2's MCR: its DTR
    {"762 I3", kUart, kSound, true},    // 2FA
    {"H2FF I3", kUart, kSound, true},   // COM2's scratch register
    {"H300 I3", kSound, kSound, true},  // just above COM2
    {"H2E2 I3", kUart, kSound, true},   // onto COM4
    {"H3EF I3", kUart, kSound, true},   // COM3's scratch register
    {"H3F5 I3", kUart, kSound, true},   // 3F5 .. 3FB over COM1
    // Sound bases: the four standard ones, by name, by address and by port code.
    {"COM1", kSound, kSound, true},
    {"COM3", kSound, kSound, true},
    {"H2F8 I3", kSound, kSound, true},
    {"1000 I5", kSound, kSound, true},
    {"H001 I4", kSound, kSound, true},  // port code 1: COM1's base
    {"2 I3", kSound, kSound, true},     // port code 2: COM2's base
    // IRQ 1, the keyboard's line, on any base.
    {"COM1 I1", kKeyboard, kKeyboard, true},
    {"H2F8 I1", kKeyboard, kKeyboard, true},
    {"H040 I1", kBoard, kBoard, true},  // one line: the base is told first
    // No port at all: the help screen.
    {"", kSound, kSound, false},
    {"H01A", kSound, kSound, false},  // no IRQ
    {"COM1 I8", kSound, kSound, false},
};

}  // namespace zed::placement
