// The driver spells the few 8250 names it uses in a header of its own, free of host headers;
// the host side spells the whole register file once. The two must name the same registers and
// bits: a slip in either would have the simulated chip or a view of the line read the driver's
// writes as something else.
#include <gtest/gtest.h>

#include "platform/line/uart8250_regs.h"
#include "serial/uart_regs.h"

namespace {

struct Name {
  const char* name;
  uint32_t driver;
  uint32_t host;
};

#define ZED_SAME_NAME(name)                                            \
  Name {                                                               \
#name, static_cast < uint32_t>(zed::uart::name), zed::ns8250::name \
  }

constexpr Name kNames[] = {
    ZED_SAME_NAME(RBR),
    ZED_SAME_NAME(THR),
    ZED_SAME_NAME(DLL),
    ZED_SAME_NAME(IER),
    ZED_SAME_NAME(DLM),
    ZED_SAME_NAME(IIR),
    ZED_SAME_NAME(LCR),
    ZED_SAME_NAME(MCR),
    ZED_SAME_NAME(LSR),
    ZED_SAME_NAME(MSR),
    ZED_SAME_NAME(IER_ERBFI),
    ZED_SAME_NAME(LCR_WORD_BITS),
    ZED_SAME_NAME(LCR_PARITY_FIELD),
    ZED_SAME_NAME(LCR_DLAB),
    ZED_SAME_NAME(MCR_DTR),
    ZED_SAME_NAME(MCR_RTS),
    ZED_SAME_NAME(MCR_OUT2),
    ZED_SAME_NAME(MCR_LOOP),
    ZED_SAME_NAME(LSR_THRE),
    ZED_SAME_NAME(LSR_TEMT),
    ZED_SAME_NAME(MSR_CTS),
    ZED_SAME_NAME(MSR_DCD),
    ZED_SAME_NAME(BAUD_CLOCK),
};

#undef ZED_SAME_NAME

TEST(UartNames, TheDriversNamesMeanWhatTheHostSideSpells) {
  for (const Name& n : kNames) EXPECT_EQ(n.driver, n.host) << n.name;
}

// The driver writes parity as one field; the field is the data sheet's three parity bits, and
// its lowest is the enable bit the driver shifts its parity code onto.
TEST(UartNames, TheParityFieldIsEnableEvenAndStick) {
  using namespace zed::ns8250;
  EXPECT_EQ(LCR_PARITY_FIELD, LCR_PEN | LCR_EPS | LCR_STICK);
  EXPECT_EQ(1u << zed::uart::LCR_PARITY_SHIFT, LCR_PEN);
}

}  // namespace
