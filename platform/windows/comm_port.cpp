#include "platform/windows/comm_port.h"

#include <cerrno>

#include "platform/host/windows/wide_text.h"
#include "platform/windows/console_events.h"
#include "serial/uart_regs.h"

namespace zed::windows {

namespace {
// A write the port has not taken within this long comes back unfinished: the device line
// holds the byte and counts the stall on the clock, as it does for a full queue on Linux.
constexpr DWORD kWriteTimeoutMs = 50;
constexpr DWORD kDrainSliceMs = 1;

// The errno value the device line reads for a Win32 error.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTTY;  // no modem-control lines
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      // Removed, hung up, aborted, or the handle no longer good: the device went away.
      return EIO;
  }
}

int last_errno() {
  return errno_of(GetLastError());
}

// Any mode but the disabled one counts as high, handshake modes included.
bool level_of(DWORD control, DWORD disabled) {
  return control != disabled;
}

// A DCB whose every handshake and translation is off, at the frame of `base`.
DCB raw(const DCB& base) {
  // The copy keeps speed, data bits, parity and stop bits. DTR and RTS control also come over
  // unchanged, so apply() sets them afterwards.
  DCB dcb = base;
  dcb.DCBlength = sizeof dcb;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  return dcb;
}

// Keeps the found control mode where it gives the level the line has now; else the level.
DWORD dtr_control(DWORD found, bool high) {
  if (level_of(found, DTR_CONTROL_DISABLE) == high) return found;
  return high ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
}

DWORD rts_control(DWORD found, bool high) {
  if (level_of(found, RTS_CONTROL_DISABLE) == high) return found;
  return high ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
}

std::string open_error(const ComPortName& port, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return port.name + ": no such port";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return port.name + ": busy: another program has it open";
    default:
      return port.name + ": cannot be opened: " + host::windows::system_message(error);
  }
}
}  // namespace

std::unique_ptr<CommPort> CommPort::open(const ComPortName& port, std::string& error) {
  // The mutex first: a second zed learns the port is taken before it opens anything.
  const std::wstring mutex_name = host::windows::wide(("Global\\zed-" + port.name).c_str());
  HANDLE mutex = CreateMutexW(nullptr, TRUE, mutex_name.c_str());
  const DWORD mutex_error = GetLastError();
  if (!mutex || mutex_error == ERROR_ALREADY_EXISTS) {
    if (mutex) CloseHandle(mutex);
    error = port.name + ": busy: another zed holds it";
    return nullptr;
  }
  auto fail = [&](const std::string& why) -> std::unique_ptr<CommPort> {
    error = why;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return nullptr;
  };

  const std::wstring path = host::windows::wide(port.path.c_str());
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(open_error(port, GetLastError()));
  DCB found{};
  found.DCBlength = sizeof found;
  COMMTIMEOUTS timeouts{};
  if (GetFileType(handle) != FILE_TYPE_CHAR || !GetCommState(handle, &found) ||
      !GetCommTimeouts(handle, &timeouts)) {
    CloseHandle(handle);
    return fail(port.name + ": not a serial port");
  }
  // Reads return at once with what has come; writes give up after kWriteTimeoutMs.
  COMMTIMEOUTS ours{};
  ours.ReadIntervalTimeout = MAXDWORD;
  ours.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  if (!SetCommTimeouts(handle, &ours)) {
    const DWORD why = GetLastError();
    CloseHandle(handle);
    return fail(port.name + ": cannot be opened: " + host::windows::system_message(why));
  }
  std::unique_ptr<CommPort> comm(new CommPort(mutex, handle, found, timeouts));
  DWORD errors = 0;
  COMSTAT waiting{};
  if (ClearCommError(handle, &errors, &waiting)) comm->discarded_at_open_ = waiting.cbInQue;
  PurgeComm(handle, PURGE_RXCLEAR);
  return comm;
}

CommPort::CommPort(HANDLE mutex, HANDLE handle, const DCB& found, const COMMTIMEOUTS& timeouts)
    : mutex_(mutex),
      handle_(handle),
      found_(found),
      found_timeouts_(timeouts),
      dtr_(level_of(found.fDtrControl, DTR_CONTROL_DISABLE)),
      rts_(level_of(found.fRtsControl, RTS_CONTROL_DISABLE)) {
  ConsoleEvents::hold(this);
}

CommPort::~CommPort() {
  ConsoleEvents::release(this);
  put_back();
}

void CommPort::put_back() {
  // Held to the end, so a second caller returns only once the port is closed, and then finds
  // put_back_ set.
  std::lock_guard<std::mutex> held(put_back_lock_);
  if (put_back_) return;
  put_back_ = true;
  DCB dcb = found_;
  // The found settings come back, but DTR and RTS stay at their present levels, so restoring does
  // not itself move either line.
  dcb.fDtrControl = dtr_control(found_.fDtrControl, dtr_);
  dcb.fRtsControl = rts_control(found_.fRtsControl, rts_);
  SetCommState(handle_, &dcb);
  SetCommTimeouts(handle_, &found_timeouts_);
  // The port closes before the mutex is released; the other way round, a new zed could get the
  // mutex and still find the port busy.
  CloseHandle(handle_);
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

device::FoundRegisters CommPort::found_registers() const {
  device::FoundRegisters found{0, 0, 0};
  device::Frame frame{};
  frame.baud = found_.BaudRate;
  frame.data_bits = found_.ByteSize;
  static constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
  frame.parity = found_.Parity <= SPACEPARITY ? kParity[found_.Parity] : 'N';
  frame.stop_bits = found_.StopBits == TWOSTOPBITS ? 2 : 1;
  device::registers_for_frame(frame, found.divisor, found.lcr);
  if (dtr_) found.mcr |= uart::MCR_DTR;
  if (rts_) found.mcr |= uart::MCR_RTS;
  return found;
}

int CommPort::apply(DCB dcb) {
  dcb = raw(dcb);
  // Set from the remembered levels, so that a new frame does not undo an earlier raise or lower.
  dcb.fDtrControl = dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl = rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  return SetCommState(handle_, &dcb) ? 0 : last_errno();
}

int CommPort::set_frame(const device::Frame& frame) {
  DCB dcb = found_;
  dcb.BaudRate = frame.baud;
  dcb.ByteSize = frame.data_bits;
  switch (frame.parity) {
    case 'O':
      dcb.Parity = ODDPARITY;
      break;
    case 'E':
      dcb.Parity = EVENPARITY;
      break;
    case 'M':
      dcb.Parity = MARKPARITY;
      break;
    case 'S':
      dcb.Parity = SPACEPARITY;
      break;
    default:
      dcb.Parity = NOPARITY;
      break;
  }
  dcb.StopBits = frame.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  return apply(dcb);
}

int CommPort::restore_frame() {
  return apply(found_);
}

int CommPort::get_modem_lines(int& lines) {
  DWORD status = 0;
  if (!GetCommModemStatus(handle_, &status)) return last_errno();
  lines = 0;
  if (dtr_) lines |= device::modem_line::kDtr;
  if (rts_) lines |= device::modem_line::kRts;
  if (status & MS_CTS_ON) lines |= device::modem_line::kCts;
  if (status & MS_DSR_ON) lines |= device::modem_line::kDsr;
  if (status & MS_RING_ON) lines |= device::modem_line::kRi;
  if (status & MS_RLSD_ON) lines |= device::modem_line::kDcd;
  return 0;
}

int CommPort::set_modem_lines(int lines, bool high) {
  struct Output {
    int line;
    DWORD raise;
    DWORD lower;
    bool CommPort::*level;
  };
  static constexpr Output kOutputs[] = {
      {device::modem_line::kDtr, SETDTR, CLRDTR, &CommPort::dtr_},
      {device::modem_line::kRts, SETRTS, CLRRTS, &CommPort::rts_}};
  for (const Output& output : kOutputs) {
    if (!(lines & output.line)) continue;
    if (!EscapeCommFunction(handle_, high ? output.raise : output.lower)) return last_errno();
    this->*output.level = high;
  }
  return 0;
}

int CommPort::raise_modem_lines(int lines) {
  return set_modem_lines(lines, true);
}

int CommPort::lower_modem_lines(int lines) {
  return set_modem_lines(lines, false);
}

int CommPort::write_byte(uint8_t byte) {
  DWORD written = 0;
  if (!WriteFile(handle_, &byte, 1, &written, nullptr)) return last_errno();
  // Success with nothing written means the write timeout ran out; EAGAIN tells the caller to keep
  // the byte.
  return written == 1 ? 0 : EAGAIN;
}

int CommPort::read_byte(uint8_t& byte) {
  DWORD got = 0;
  if (!ReadFile(handle_, &byte, 1, &got, nullptr)) return last_errno();
  if (got == 1) return 0;
  // A port that went away may still read as empty (a pseudo-terminal under Wine); its state
  // says so at once, so the run ends in the wait it is in, before the next line change.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle_, &errors, &status)) return last_errno();
  return EAGAIN;
}

int CommPort::output_queue(int& bytes) {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle_, &errors, &status)) return last_errno();
  bytes = static_cast<int>(status.cbOutQue);
  return 0;
}

int CommPort::drain(host::Nanos limit) {
  // Nanoseconds to milliseconds, rounded down: 2,500,000 gives 2. A limit under one millisecond
  // gives 0, so a queue that is not empty times out on the first pass.
  const ULONGLONG deadline = GetTickCount64() + limit / 1000000;
  for (;;) {
    int queued = 0;
    if (int error = output_queue(queued)) return error;
    // Tested before the deadline, so a queue found empty just as time runs out still counts as
    // drained.
    if (queued == 0) break;
    if (GetTickCount64() >= deadline) return ETIMEDOUT;
    Sleep(kDrainSliceMs);
  }
  // Nothing waits in the driver's queue: the transmitter's last bytes go out now.
  return FlushFileBuffers(handle_) ? 0 : last_errno();
}

}  // namespace zed::windows
