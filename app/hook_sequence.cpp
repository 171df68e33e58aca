// The utility's main job: nothing while a carrier is up; otherwise a DTR pulse, the hook
// command, and the port closed again.
#include "app/hook.h"
#include "platform/console.h"
#include "serial/port.h"

namespace zed {

namespace {
constexpr int16_t kDataBits = 8;
constexpr int16_t kNoParity = 0;
constexpr int32_t kBaud = 1200;
constexpr int16_t kNoHandshake = 0;
constexpr int16_t kCarrierIgnored = 0;
constexpr Text kOffhookCommand = text_of("ATH1\r\n");
constexpr Text kOnhookCommand = text_of("ATH0\r\n");

constexpr Text kCarrierMessage =
    text_of("                     Carrier detected -- no command sent!");
constexpr Text kOffhookMessage = text_of("                         Offhook command sent.");
constexpr Text kOnhookMessage = text_of("                         Onhook command sent.");
// Laid out like the carrier message: "No UART answers at port 3E8 -- no command sent!".
constexpr Text kNoUartStart = text_of("                     No UART answers at port ");
constexpr Text kNoUartEnd = text_of(" -- no command sent!");
constexpr Text kEmpty = text_of("");
constexpr Text kOnHookLetter = text_of("X");
}  // namespace

void hook_command_sequence() {
  int16_t data_bits = kDataBits;
  int16_t parity = kNoParity;
  int32_t baud = kBaud;
  int16_t handshake = kNoHandshake;
  set_carrier_watch(kCarrierIgnored);
  port_open(port_base, irq_line, data_bits, parity, baud, handshake);

  // Without a UART at the port nothing can be sent, and the MSR that an empty bus reads as FF
  // would tell of a carrier that does not exist. Nothing was sent, so nothing is waited for.
  if (uart_answers() == 0) {
    screen_line.set(kNoUartStart, port_address(port_base), kNoUartEnd);
    write_line(screen_line.text());
    port_release();
    write_line(kEmpty);
    terminate_failure();
  }

  if (carrier_absent() == 0) {
    // Closed before the line is written: a close whose wait never ends writes its own line
    // there instead, so a run has one result line.
    port_close();
    write_line(kCarrierMessage);
    write_line(kEmpty);
    terminate();
  }

  set_dtr(0);
  wait_seconds(1);
  Text hook_command = text_find(command_text, kOnHookLetter) > 0 ? kOnhookCommand : kOffhookCommand;
  set_dtr(1);
  wait_seconds(1);
  const uint16_t length = hook_command.length;
  for (uint16_t i = 0; i < length; ++i) tx_byte(hook_command.at(i));
  wait_seconds(1);
  // A key cuts the pauses short: DTR drops only once the last byte has left the line.
  tx_drain();
  // Without the final drop the driver's close leaves DTR as set_dtr(1) left it: up.
  if (keep_dtr == 0) set_dtr(0);
  port_close();
  write_line(kEmpty);
  write_line(text_find(command_text, kOnHookLetter) > 0 ? kOnhookMessage : kOffhookMessage);
  write_line(kEmpty);
  terminate();
}

}  // namespace zed
