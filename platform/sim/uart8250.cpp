#include "platform/sim/uart8250.h"

#include "serial/uart_regs.h"

namespace zed::sim {

using namespace uart;

namespace {
// The divisor latch's two halves, DLL and DLM.
uint8_t low_half(uint16_t v) {
  return static_cast<uint8_t>(v);
}
uint8_t high_half(uint16_t v) {
  return static_cast<uint8_t>(v >> 8);
}
uint16_t halves(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}
}  // namespace

uint16_t Uart8250::offset(uint16_t port) const {
  // Port numbers are 16 bits wide: registers past 0xFFFF wrap to 0x0000, as on the PC's bus.
  return static_cast<uint16_t>(port - base_);
}

uint8_t interrupt_identification(const UartRegisters& r) {
  if ((r.ier & IER_ELSI) && (r.lsr & LSR_ERRORS)) return IIR_LINE_STATUS;
  if ((r.ier & IER_ERBFI) && (r.lsr & LSR_DR)) return IIR_RX_DATA;
  if ((r.ier & IER_ETBEI) && r.thr_ipending) return IIR_THRE;
  if ((r.ier & IER_EDSSI) && (r.msr & MSR_DELTAS)) return IIR_MODEM_STATUS;
  return IIR_NO_INTERRUPT;
}

Uart8250::Uart8250(const host::Clock& clock, uint16_t base, int irq, UartLine& line, Setup setup)
    : clock_(clock), base_(base), irq_(irq), line_(&line) {
  r_.lcr = setup.lcr;
  r_.divisor = setup.divisor;
  r_.mcr = setup.mcr & MCR_WRITABLE;
  r_.ier = setup.ier & IER_WRITABLE;
  r_.lsr = LSR_THRE;
  connect(line);
}

void Uart8250::connect(UartLine& line) {
  line_ = &line;
  line.attach(this);
  host::Nanos now = clock_.now();
  line.settings_changed(r_.divisor, r_.lcr, now);
  if (r_.mcr) line.control_changed(loopback() ? 0 : r_.mcr, now);
  // The inputs as they stand are the chip's starting point, not a change.
  r_.msr = loopback() ? 0 : (line.status_inputs(now) & MSR_INPUTS);
  poll_inputs(now);
}

bool Uart8250::loopback() const {
  return (r_.mcr & MCR_LOOP) != 0;
}

bool Uart8250::irq_asserted() const {
  // OUT2 drives the card's gate between INTRPT and the bus; in loopback the pin is inactive.
  return (r_.mcr & MCR_OUT2) && !loopback() && interrupt_identification(r_) != IIR_NO_INTERRUPT;
}

uint8_t Uart8250::read(uint16_t port) {
  const bool dlab = (r_.lcr & LCR_DLAB) != 0;
  switch (offset(port)) {
    case RBR:
      if (dlab) return low_half(r_.divisor);
      r_.lsr &= static_cast<uint8_t>(~LSR_DR);
      return r_.rbr;
    case IER:
      if (dlab) return high_half(r_.divisor);
      return r_.ier;
    case IIR: {
      uint8_t iir = interrupt_identification(r_);
      if (iir == IIR_THRE) r_.thr_ipending = false;
      return iir;
    }
    case LCR:
      return r_.lcr;
    case MCR:
      return r_.mcr;
    case LSR: {
      host::Nanos now = clock_.now();
      uint8_t lsr = r_.lsr;
      if ((lsr & LSR_THRE) && !tsr_busy_ && line_->output_drained(now)) lsr |= LSR_TEMT;
      r_.lsr &= static_cast<uint8_t>(~LSR_ERRORS);
      return lsr;
    }
    case MSR: {
      poll_inputs(clock_.now());
      uint8_t msr = r_.msr;
      r_.msr &= MSR_INPUTS;
      return msr;
    }
    default:
      return r_.scr;
  }
}

void Uart8250::write(uint16_t port, uint8_t value) {
  written_ = true;
  const bool dlab = (r_.lcr & LCR_DLAB) != 0;
  host::Nanos now = clock_.now();
  switch (offset(port)) {
    case THR:
      if (dlab) {
        r_.divisor = halves(high_half(r_.divisor), value);
        settings_written(now);
        return;
      }
      r_.thr = value;
      r_.lsr &= static_cast<uint8_t>(~LSR_THRE);
      r_.thr_ipending = false;
      if (!tsr_busy_) start_shifting(now);
      return;
    case IER:
      if (dlab) {
        r_.divisor = halves(value, low_half(r_.divisor));
        settings_written(now);
        return;
      }
      // Turning ETBEI on with the holding register empty asks for a THRE interrupt at once.
      if ((value & IER_ETBEI) && !(r_.ier & IER_ETBEI) && (r_.lsr & LSR_THRE)) {
        r_.thr_ipending = true;
      }
      r_.ier = value & IER_WRITABLE;
      return;
    case IIR:
      return;  // no FIFO control on this chip
    case LCR:
      r_.lcr = value;
      settings_written(now);
      return;
    case MCR: {
      uint8_t mcr = value & MCR_WRITABLE;
      if (mcr == r_.mcr) return;
      bool was_loop = loopback();
      r_.mcr = mcr;
      // In loopback the modem control pins sit inactive; the line sees them drop.
      if (!(was_loop && loopback())) line_->control_changed(loopback() ? 0 : mcr, now);
      poll_inputs(now);
      return;
    }
    case LSR:
    case MSR:
      return;  // factory test registers on the 8250; ignored here
    default:
      r_.scr = value;
      return;
  }
}

void Uart8250::settings_written(host::Nanos now) {
  // The baud generator and frame change under a character being shifted out: the far end
  // gets it at neither setting, as garbage.
  if (tsr_busy_ && !same_frame(tsr_frame_, frame())) tsr_frame_ = frame();
  line_->settings_changed(r_.divisor, r_.lcr, now);
}

void Uart8250::start_shifting(host::Nanos at) {
  tsr_ = r_.thr;
  tsr_frame_ = frame();
  tsr_done_at_ = at + character_time(tsr_frame_);
  tsr_busy_ = true;
  r_.lsr |= LSR_THRE;
  r_.thr_ipending = true;
}

void Uart8250::finish_character(host::Nanos at) {
  tsr_busy_ = false;
  tsr_done_at_ = host::kNever;
  if (loopback()) {
    arrive(ReceivedCharacter{tsr_, false});
  } else {
    line_->character_sent(tsr_, tsr_frame_.divisor, tsr_frame_.lcr, at);
  }
  // A byte waiting in the holding register goes out straight after.
  if (!(r_.lsr & LSR_THRE)) start_shifting(at);
}

void Uart8250::arrive(ReceivedCharacter c) {
  // The receiver's shift register cannot pass a byte to a full RBR: it is lost.
  if (r_.lsr & LSR_DR) {
    r_.lsr |= LSR_OE;
    ++overruns_;
    return;
  }
  r_.rbr = c.byte;
  r_.lsr |= LSR_DR;
  if (c.framing_error) r_.lsr |= LSR_FE;
}

void Uart8250::poll_inputs(host::Nanos now) {
  uint8_t in;
  if (loopback()) {
    // RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD.
    in = static_cast<uint8_t>(
        ((r_.mcr & MCR_RTS) ? MSR_CTS : 0) | ((r_.mcr & MCR_DTR) ? MSR_DSR : 0) |
        ((r_.mcr & MCR_OUT1) ? MSR_RI : 0) | ((r_.mcr & MCR_OUT2) ? MSR_DCD : 0));
  } else {
    in = line_->status_inputs(now) & MSR_INPUTS;
  }
  uint8_t was = r_.msr & MSR_INPUTS;
  uint8_t changed = in ^ was;
  uint8_t deltas = r_.msr & MSR_DELTAS;
  if (changed & MSR_CTS) deltas |= MSR_DCTS;
  if (changed & MSR_DSR) deltas |= MSR_DDSR;
  if ((was & MSR_RI) && !(in & MSR_RI)) deltas |= MSR_TERI;
  if (changed & MSR_DCD) deltas |= MSR_DDCD;
  r_.msr = static_cast<uint8_t>(deltas | in);
}

void Uart8250::advance(host::Nanos now) {
  // Events in the order they happened: a character finished by the transmitter may be an XOFF
  // that stops what the far end sends after it.
  for (;;) {
    host::Nanos tx = tsr_busy_ ? tsr_done_at_ : host::kNever;
    host::Nanos rx = line_->next_arrival();
    if (tx <= now && tx <= rx) {
      finish_character(tx);
      continue;
    }
    ReceivedCharacter c;
    if (!line_->receive(rx <= now ? rx : now, c)) break;
    // In loopback the line's characters fall on a receiver input that is cut off.
    if (!loopback()) arrive(c);
  }
  poll_inputs(now);
}

host::Nanos Uart8250::next_event() const {
  host::Nanos tx = tsr_busy_ ? tsr_done_at_ : host::kNever;
  host::Nanos rx = line_->next_arrival();
  return tx < rx ? tx : rx;
}

}  // namespace zed::sim
