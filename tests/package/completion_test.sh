#!/usr/bin/env bash
# The bash completion as bash runs it: COMP_WORDS and COMP_CWORD set, the function called,
# COMPREPLY compared. Runs in a bare bash (no bash-completion helpers defined).
# Usage: completion_test.sh COMPLETION-FILE
set -u
source "$1" || exit 1
function=$(complete -p zed 2>/dev/null | sed -n 's/^complete -F \([^ ]*\) zed$/\1/p')
[[ -n $function ]] || { echo "no 'complete -F FUNCTION zed' after sourcing $1"; exit 1; }

failures=0
# expect "REPLY..." WORD... : the completion of the last word, replies sorted and joined by blanks.
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" zed "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [[ $got != "$want" ]]; then
    echo "FAIL: zed ${COMP_WORDS[*]:1} -> '$got', want '$want'"
    failures=$((failures + 1))
  fi
}
# holds "REPLY" WORD... : the replies include REPLY.
holds() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" zed "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local reply
  for reply in "${COMPREPLY[@]}"; do [[ $reply == "$want" ]] && return; done
  echo "FAIL: zed ${COMP_WORDS[*]:1} -> '${COMPREPLY[*]}' lacks '$want'"
  failures=$((failures + 1))
}

# Options.
expect "--device" zed --dev
expect "--modem" zed --mo
expect "--check" zed --ch
expect "--keep-dtr" zed --k
expect "--trace" zed --quiet --tr
expect "--vcd --version" zed --v
expect "-- --carrier --check --device --help --keep-dtr --modem --quiet --trace --vcd --version" zed -
# --modem profiles, in all three spellings (bash splits --modem=x at the = by default).
expect "error hangup-on-dtr hayes silent" zed --modem ""
expect "hangup-on-dtr hayes" zed --modem h
expect "--modem=silent" zed --modem=s
expect "error" zed --modem = e
expect "error hangup-on-dtr hayes silent" zed --modem =
# Devices: serial ones only, from a /dev and a sysfs of the test's own: a ttyS port with a
# UART (type 4) and one without (type 0), USB and ACM ports, a by-id name, and devices that are
# no serial port at all.
trees=$(mktemp -d)
trap 'rm -rf "$trees"' EXIT
_zed_dev=$trees/dev
_zed_sys=$trees/sys
mkdir -p "$_zed_dev/serial/by-id" "$_zed_dev/pts"
for name in ttyS0 ttyS1 ttyUSB0 ttyACM0 tty0 tty63 null kmsg kvm hwrng; do : >"$_zed_dev/$name"; done
ln -s ../../ttyUSB0 "$_zed_dev/serial/by-id/usb-FTDI_FT232R-if00-port0"
for port in ttyS0:4 ttyS1:0; do
  mkdir -p "$_zed_sys/class/tty/${port%:*}"
  echo "${port#*:}" >"$_zed_sys/class/tty/${port%:*}/type"
done
mkdir -p "$_zed_sys/class/tty/ttyUSB0" "$_zed_sys/class/tty/tty0"
d=$_zed_dev
expect "$d/serial/ $d/ttyACM0 $d/ttyS0 $d/ttyUSB0" zed --device "$d/"
expect "$d/serial/ $d/ttyACM0 $d/ttyS0 $d/ttyUSB0" zed --device ""
expect "$d/serial/ $d/ttyACM0 $d/ttyS0 $d/ttyUSB0" zed --device =
expect "$d/ttyS0" zed --device "$d/ttyS"
expect "$d/ttyS0" zed --device ttyS
expect "--device=$d/ttyUSB0" zed --device="$d/ttyU"
expect "$d/ttyUSB0" zed --device = "$d/ttyU"
expect "$d/serial/by-id/" zed --device "$d/serial/"
expect "$d/serial/by-id/usb-FTDI_FT232R-if00-port0" zed --device "$d/serial/by-id/"
expect "" zed --device "$d/nul"
expect "" zed --device "$d/tty6"
expect "" zed --device "$d/no-such-device"
unset _zed_dev _zed_sys
# On this machine's /dev: nothing but devices and folders (nothing is opened; sysfs is read).
COMP_WORDS=(zed --device /dev/)
COMP_CWORD=2
"$function" zed /dev/ --device
for reply in "${COMPREPLY[@]}"; do
  if [[ -f $reply || ! -e $reply || $reply == /dev/null ]]; then
    echo "FAIL: zed --device /dev/ offers '$reply', no serial device or folder"
    failures=$((failures + 1))
  fi
done
# The port: any case, after the options or without them; a host option after it is no option.
expect "COM1 COM2 COM3 COM4" zed co
expect "COM1 COM2 COM3 COM4" zed C
expect "COM1 COM2 COM3 COM4 X" zed --check --keep-dtr --device /dev/ttyUSB0 ""
expect "COM1 COM2 COM3 COM4 X" zed --device=/dev/ttyUSB0 --modem error ""
expect "COM1 COM2 COM3 COM4 X" zed --device = /dev/ttyUSB0 --quiet ""
expect "X" zed COM2 x
# After a port: its IRQ and X.
expect "I2 I3 I4 I5 I6 I7 X" zed COM2 ""
expect "I5" zed --quiet H2E8 i5
expect "I2 I3 I4 I5 I6 I7 X" zed 1016 ""
expect "I2 I3 I4 I5 I6 I7 X" zed X COM3 ""
expect "COM1 COM2 COM3 COM4 X" zed X ""
expect "" zed COM2 --d
expect "" zed -- --d

if ((failures)); then
  echo "$failures completion cases failed"
  exit 1
fi
echo "completion cases passed"
