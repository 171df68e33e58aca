// The DOS and BIOS services the DOS home uses, as inline wrappers. Code from g++ -m16 assumes
// SS = DS = ES and a clear direction flag; every wrapper keeps it that way.
#pragma once

#include <stdint.h>

namespace zed::dos {

constexpr uint16_t kBiosDataSegment = 0x40;
constexpr uint16_t kTickCountOffset = 0x6C;   // 32-bit tick count since midnight
constexpr uint16_t kShiftFlagsOffset = 0x17;  // two bytes of shift and toggle key state
constexpr uint16_t kPageOffsetOffset = 0x4E;  // start of the active page in video memory

constexpr uint16_t kStdin = 0;
constexpr uint16_t kStdout = 1;

// IOCTL device information: a device, and which console side it is.
constexpr uint16_t kInfoDevice = 0x80;
constexpr uint16_t kInfoConsoleIn = 0x01;
constexpr uint16_t kInfoConsoleOut = 0x02;

inline uint16_t device_info(uint16_t handle) {
  uint16_t info;
  uint16_t ax = 0x4400;
  asm volatile("int $0x21\n\tjnc 1f\n\txorw %%dx, %%dx\n1:"
               : "=d"(info), "+a"(ax)
               : "b"(handle)
               : "cc", "memory");
  return info;
}

// Function 0x40: returns the count written.
inline uint16_t write_handle(uint16_t handle, const void* bytes, uint16_t count) {
  uint16_t ax = 0x4000;
  asm volatile("int $0x21\n\tjnc 1f\n\txorw %%ax, %%ax\n1:"
               : "+a"(ax)
               : "b"(handle), "c"(count), "d"(bytes)
               : "cc", "memory");
  return ax;
}

// Function 0x3F: returns the count read, 0 at the end of the input.
inline uint16_t read_handle(uint16_t handle, void* bytes, uint16_t count) {
  uint16_t ax = 0x3F00;
  asm volatile("int $0x21\n\tjnc 1f\n\txorw %%ax, %%ax\n1:"
               : "+a"(ax)
               : "b"(handle), "c"(count), "d"(bytes)
               : "cc", "memory");
  return ax;
}

// Function 0x3C with attribute 0: returns the handle, 0 when the file cannot be made.
inline uint16_t create_file(const char* name) {
  uint16_t ax = 0x3C00;
  asm volatile("int $0x21\n\tjnc 1f\n\txorw %%ax, %%ax\n1:"
               : "+a"(ax)
               : "c"(0), "d"(name)
               : "cc", "memory");
  return ax;
}

// Function 0x3D, read only: returns the handle, 0 when the file cannot be opened.
inline uint16_t open_file(const char* name) {
  uint16_t ax = 0x3D00;
  asm volatile("int $0x21\n\tjnc 1f\n\txorw %%ax, %%ax\n1:"
               : "+a"(ax)
               : "d"(name)
               : "cc", "memory");
  return ax;
}

inline void close_handle(uint16_t handle) {
  uint16_t ax = 0x3E00;
  asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "cc", "memory");
}

// Function 0x0B: DOS looks at the keyboard and services Ctrl-C, Ctrl+PrtSc and pause as it does
// between the steps of its own console functions.
inline void check_keyboard_status() {
  uint16_t ax = 0x0B00;
  asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
}

// Function 0x30: the DOS version, major in the high byte, minor (two decimal digits) in the low.
inline uint16_t dos_version() {
  uint16_t ax = 0x3000;
  asm volatile("int $0x21\n\txchgb %%al, %%ah" : "+a"(ax) : : "bx", "cx", "cc", "memory");
  return ax;
}

[[noreturn]] inline void exit_program(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
  __builtin_unreachable();
}

// Vectors through DOS (functions 0x35 and 0x25). 0x35 returns in ES:BX, so ES is kept.
inline void get_vector(uint8_t number, uint16_t& offset, uint16_t& segment) {
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
               : "=b"(offset), "=d"(segment)
               : "a"(static_cast<uint16_t>(0x3500 | number))
               : "cc", "memory");
}

inline void set_vector(uint8_t number, uint16_t offset, uint16_t segment) {
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(offset), "c"(segment)
               : "cc", "memory");
}

inline uint16_t code_segment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

// Far memory through FS, which g++ never uses.
inline uint8_t peek8(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

inline uint16_t peek16(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

// One 32-bit read, so a tick count is never torn between its halves.
inline uint32_t peek32(uint16_t segment, uint16_t offset) {
  uint32_t value;
  asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%k2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

inline void poke16(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
               : "memory");
}

// Words within one far segment: count words from `from` to `to` (upward, so `to` below `from`
// where they overlap), and count copies of `value` from `to`. ES is kept.
inline void move_words(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) {
  asm volatile(
      "pushw %%es\n\tpushw %%ds\n\tmovw %w0, %%es\n\tmovw %w0, %%ds\n\t"
      "rep movsw\n\tpopw %%ds\n\tpopw %%es"
      : "+r"(segment), "+D"(to), "+S"(from), "+c"(count)
      :
      : "memory");
}

inline void fill_words(uint16_t segment, uint16_t to, uint16_t value, uint16_t count) {
  asm volatile("pushw %%es\n\tmovw %w0, %%es\n\trep stosw\n\tpopw %%es"
               : "+r"(segment), "+D"(to), "+c"(count)
               : "a"(value)
               : "memory");
}

inline uint32_t bios_ticks() {
  return peek32(kBiosDataSegment, kTickCountOffset);
}

inline uint8_t port_read(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

inline void port_write(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// BIOS video (interrupt 0x10).
struct VideoMode {
  uint8_t mode;
  uint8_t columns;
  uint8_t page;
};

inline VideoMode video_mode() {
  uint16_t ax = 0x0F00;
  uint16_t bx;
  asm volatile("int $0x10" : "+a"(ax), "=b"(bx) : : "cc", "memory");
  return VideoMode{static_cast<uint8_t>(ax), static_cast<uint8_t>(ax >> 8),
                   static_cast<uint8_t>(bx >> 8)};
}

// Function 3: the cursor's shape (start and end scan lines) and its position (row, column
// from 0) on a page.
inline void read_cursor(uint8_t page, uint16_t& shape, uint16_t& position) {
  uint16_t ax = 0x0300;
  asm volatile("int $0x10"
               : "+a"(ax), "=c"(shape), "=d"(position)
               : "b"(static_cast<uint16_t>(page << 8))
               : "cc", "memory");
}

inline void set_cursor_shape(uint16_t shape) {
  uint16_t ax = 0x0100;
  asm volatile("int $0x10" : "+a"(ax) : "c"(shape) : "cc", "memory");
}

inline void set_cursor_position(uint8_t page, uint8_t row0, uint8_t col0) {
  uint16_t ax = 0x0200;
  asm volatile("int $0x10"
               : "+a"(ax)
               : "b"(static_cast<uint16_t>(page << 8)),
                 "d"(static_cast<uint16_t>((row0 << 8) | col0))
               : "cc", "memory");
}

// BIOS keyboard (interrupt 0x16): function 1 peeks without taking, function 0 takes. The word
// is the scan code (high byte) and the character (low byte).
inline bool key_waiting(uint16_t& key) {
  uint16_t ax = 0x0100;
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "memory");
  key = ax;
  return !none;
}

inline uint16_t take_key() {
  uint16_t ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
  return ax;
}

// Rests until the next interrupt (a timer tick at the latest).
inline void idle() {
  asm volatile("sti\n\thlt" : : : "memory");
}

}  // namespace zed::dos
