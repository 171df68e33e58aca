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
# Devices: character devices and folders under /dev, never a plain file.
expect "/dev/null" zed --device /dev/nul
expect "/dev/null" zed --device nul
expect "--device=/dev/null" zed --device=/dev/nul
expect "/dev/null" zed --device = /dev/nul
holds "/dev/pts/" zed --device /dev/pt
holds "/dev/null" zed --device ""
holds "/dev/null" zed --device =
expect "" zed --device /dev/no-such-device
COMP_WORDS=(zed --device /dev/)
COMP_CWORD=2
"$function" zed /dev/ --device
for reply in "${COMPREPLY[@]}"; do
  if [[ -f $reply || ! -e $reply ]]; then
    echo "FAIL: zed --device /dev/ offers '$reply', no device or folder"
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
expect "" zed COM2 --d
expect "" zed -- --d

if ((failures)); then
  echo "$failures completion cases failed"
  exit 1
fi
echo "completion cases passed"
