#!/usr/bin/env python3
"""zed's package in a booted Debian 12: QEMU (TCG) boots the root tests/vm/make_root made, with
systemd as PID 1; the guest's ttyS1 is QEMU's 16550 wired to a pseudo-terminal where this
program plays the modem, its modem-control lines given by modem_lines.cpp loaded into QEMU.
The guest's shell is tests/vm/agent on a virtio port. Each check prints PASS or FAIL with its
name; the last line counts them.

Usage: vm_test.py --root DIR --deb PACKAGE --preload LIBRARY --readme README.Debian --work DIR
"""

import argparse
import base64
import mmap
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tarfile
import threading
import time
import tty

TIOCM_CAR = 0x040
TIOCM_DSR = 0x100
TIOCM_CTS = 0x020
TIOCM_DTR = 0x002
TIOCM_RTS = 0x004


class Modem:
    """A Hayes-style modem on the pseudo-terminal's master: answers each AT command line with
    OK (or nothing when `quiet`, as after ATQ1; ERROR to the commands `refuse` names), keeps every byte it got with its time, and
    its hook as ATH0 and ATH1 left it. Its lines are the shared file's first word."""

    def __init__(self, master, lines_path):
        self.master = master
        self.quiet = False
        self.refuse = None  # a command part ("H1") answered with ERROR instead of OK
        self.got = bytearray()
        self.commands = []  # (time, command) for each CR-ended line
        self.off_hook = False
        self.lock = threading.Lock()
        self.stop = False
        with open(lines_path, "r+b") as f:
            self.lines = mmap.mmap(f.fileno(), 8)
        self.set_lines(TIOCM_DSR | TIOCM_CTS)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def set_lines(self, bits):
        self.lines[0:4] = bits.to_bytes(4, "little")

    def computer_lines(self):
        return int.from_bytes(self.lines[4:8], "little")

    def carrier(self, up):
        self.set_lines(TIOCM_DSR | TIOCM_CTS | (TIOCM_CAR if up else 0))

    def run(self):
        line = b""
        while not self.stop:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.master, 256)
            except OSError:
                time.sleep(0.05)  # no one has the far end open (QEMU rebooting the guest)
                continue
            for byte in data:
                with self.lock:
                    self.got.append(byte)
                if byte == 0x0D:
                    # As a modem does, whatever came before "AT" is no part of the command.
                    command = line.decode("latin-1").upper()
                    line = b""
                    if "AT" in command:
                        self.answer(command[command.index("AT"):].strip())
                elif byte != 0x0A:
                    line += bytes([byte])

    def answer(self, command):
        with self.lock:
            self.commands.append((time.time(), command))
            if "H1" in command:
                self.off_hook = True
            elif "H0" in command or command == "ATH":
                self.off_hook = False
        if self.refuse and self.refuse in command:
            os.write(self.master, b"\r\nERROR\r\n")
        elif not self.quiet:
            os.write(self.master, b"\r\nOK\r\n")

    def mark(self):
        with self.lock:
            return len(self.commands)

    def since(self, mark):
        with self.lock:
            return [c for _, c in self.commands[mark:]]

    def wait_for(self, mark, command, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if command in self.since(mark):
                return True
            time.sleep(0.1)
        return False


class Guest:
    def __init__(self, args, work):
        self.work = work
        self.console = os.path.join(work, "console.log")
        master, slave = os.openpty()
        tty.setraw(master)
        tty.setraw(slave)
        self.slave = slave  # held open, so that the line stays up while QEMU reopens it
        self.line = os.ttyname(slave)
        lines = os.path.join(work, "lines")
        with open(lines, "wb") as f:
            f.write(bytes(8))
        self.modem = Modem(master, lines)
        self.agent_path = os.path.join(work, "agent.sock")
        env = dict(os.environ, LD_PRELOAD=args.preload, ZED_VM_LINES=lines, ZED_VM_LINE=self.line)
        command = [
            "qemu-system-x86_64", "-accel", "tcg", "-m", "768", "-smp", "1",
            "-display", "none", "-monitor", "none", "-nic", "none",
            "-kernel", os.path.join(args.root, "vmlinuz"),
            "-initrd", os.path.join(args.root, "initrd.img"),
            "-append", "root=/dev/vda rw console=ttyS0 systemd.journald.forward_to_console=1",
            "-drive", "file=%s,format=raw,if=virtio,snapshot=on" % os.path.join(args.root, "root.img"),
            "-drive", "file=%s,format=raw,if=virtio,readonly=on" % os.path.join(work, "payload.tar"),
            "-serial", "file:" + self.console,
            "-chardev", "serial,id=line,path=" + self.line,
            "-serial", "chardev:line",
            "-device", "virtio-serial-pci",
            "-chardev", "socket,id=agent,path=%s,server=on,wait=off" % self.agent_path,
            "-device", "virtserialport,chardev=agent,name=zed.agent",
        ]
        self.qemu = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                     stdout=open(os.path.join(work, "qemu.log"), "wb"),
                                     stderr=subprocess.STDOUT)
        self.sock = None
        self.buffer = b""

    def connect(self, seconds=300):
        end = time.time() + seconds
        while self.sock is None:
            if self.qemu.poll() is not None:
                raise RuntimeError("QEMU ended: see " + os.path.join(self.work, "qemu.log"))
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(self.agent_path)
                self.sock = s
            except OSError:
                if time.time() > end:
                    raise
                time.sleep(0.2)
        self.wait_ready(end - time.time())

    def wait_ready(self, seconds):
        end = time.time() + seconds
        while b"zed-vm-ready\n" not in self.buffer:
            self.read_some(end)
        self.buffer = self.buffer.split(b"zed-vm-ready\n", 1)[1]

    def read_some(self, end):
        left = end - time.time()
        if left <= 0:
            raise TimeoutError("the guest did not answer in time")
        ready, _, _ = select.select([self.sock], [], [], left)
        if ready:
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("the guest's agent went away")
            self.buffer += data

    def sh(self, script, seconds=120):
        """Runs a shell script as root in the guest: (status, output)."""
        self.sock.sendall(base64.b64encode(script.encode()) + b"\n")
        end = time.time() + seconds
        while True:
            match = re.search(rb"zed-vm-done (-?\d+) ([A-Za-z0-9+/=]*)\n", self.buffer)
            if match:
                self.buffer = self.buffer[match.end():]
                return int(match.group(1)), base64.b64decode(match.group(2)).decode("utf-8", "replace")
            self.read_some(end)

    def reboot(self, seconds=300):
        self.sock.sendall(base64.b64encode(b"systemctl reboot") + b"\n")
        self.wait_ready(seconds)

    def close(self):
        try:
            if self.sock:
                self.sock.sendall(base64.b64encode(b"systemctl poweroff") + b"\n")
            self.qemu.wait(timeout=60)
        except Exception:
            self.qemu.kill()
            self.qemu.wait()
        self.modem.stop = True


def doc_drop_ins(readme):
    """The drop-ins README.Debian shows: each indented block headed "# /etc/systemd/system/..."."""
    files = {}
    name = None
    for line in open(readme, encoding="utf-8").read().split("\n"):
        m = re.match(r"^    # (/etc/systemd/system/\S+\.conf)$", line)
        if m:
            name = m.group(1)
            files[name] = ""
        elif name and line.startswith("    "):
            files[name] += line[4:] + "\n"
        elif name and line != "":
            name = None
    return files


# A stand-in for the program that answers calls on the line (a BBS, a fax getty): it holds the
# line with a flock, as such programs lock it, and says so with a file once it has it.
ANSWERING_UNIT = """[Unit]
Description=A program that answers calls on /dev/%I

[Service]
ExecStart=/usr/bin/flock /dev/%I /bin/sh -c 'touch /run/zed-vm-answer; exec sleep infinity'
ExecStopPost=/bin/rm -f /run/zed-vm-answer
"""


def upgraded_deb(deb, work):
    """The same package with a higher version, for an upgrade."""
    tree = os.path.join(work, "upgrade")
    shutil.rmtree(tree, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-R", deb, tree], check=True)
    control = os.path.join(tree, "DEBIAN", "control")
    text = open(control).read()
    text = re.sub(r"^Version: (.*)$", r"Version: \1+vm1", text, flags=re.M)
    open(control, "w").write(text)
    out = os.path.join(work, "zed-upgrade.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", tree, out], check=True,
                   stdout=subprocess.DEVNULL)
    return out


class Checks:
    def __init__(self, guest):
        self.guest = guest
        self.passed = 0
        self.failed = 0

    def expect(self, name, ok, why=""):
        if ok:
            self.passed += 1
            print("PASS " + name, flush=True)
        else:
            self.failed += 1
            print("FAIL %s: %s" % (name, why), flush=True)
        return ok


def main():
    parser = argparse.ArgumentParser()
    for option in ("--root", "--deb", "--preload", "--readme", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    here = os.path.dirname(os.path.abspath(__file__))
    payload = os.path.join(work, "payload.tar")
    with tarfile.open(payload, "w", format=tarfile.USTAR_FORMAT) as tar:
        tar.add(os.path.join(here, "agent"), "agent")
        tar.add(args.deb, "zed.deb")
        tar.add(upgraded_deb(args.deb, work), "zed-upgrade.deb")
        path = os.path.join(work, "zed-vm-answer@.service")
        open(path, "w").write(ANSWERING_UNIT)
        tar.add(path, "zed-vm-answer@.service")

    started = time.time()
    guest = Guest(args, work)
    try:
        guest.connect()
        print("booted in %.0f s" % (time.time() - started), flush=True)
        run_checks(guest, Checks(guest), doc_drop_ins(args.readme))
    finally:
        guest.close()


# Shell helpers in the guest.
STATE = "systemctl show -P ActiveState zed@ttyS1.service"
RESULT = "systemctl show -P Result zed@ttyS1.service"


def run_checks(guest, c, drop_ins):
    m = guest.modem
    sh = guest.sh

    def state():
        return sh(STATE)[1].strip()

    def settled_state(seconds=20):
        # The state once a start or stop that is under way has ended.
        end = time.time() + seconds
        while True:
            now = state()
            if now not in ("activating", "deactivating") or time.time() > end:
                return now
            time.sleep(0.5)

    def reset():
        # The unit stopped and forgotten, the modem answering, no carrier.
        sh("systemctl stop zed@ttyS1.service; systemctl reset-failed zed@ttyS1.service")
        m.quiet = False
        m.carrier(False)

    # zed's own lines (not systemd's about the unit) after a cursor taken with the same match:
    # a cursor of another entry loses the first line after it.
    own = "_SYSTEMD_UNIT=zed@ttyS1.service"

    def journal(since_cursor):
        after = " --after-cursor='%s'" % since_cursor if since_cursor else ""
        return sh("journalctl -q -o cat %s%s" % (own, after))[1]

    def cursor():
        out = sh("journalctl -q -n 1 -o cat --show-cursor " + own)[1]
        found = re.search(r"-- cursor: (\S+)", out)
        return found.group(1) if found else ""

    def tried(command):
        # A command's status, what the modem got meanwhile, and zed's journal lines of it.
        mark = m.mark()
        at = cursor()
        status, _ = sh(command)
        settled_state()
        return status, m.since(mark), journal(at)

    def until(condition, seconds=30):
        # Shell lines that wait in the guest until a shell condition holds, polling every 50 ms,
        # and end the script with status 90 if it never does.
        return ("n=0; until %s; do n=$((n + 1)); [ $n -lt %d ] ||"
                " { echo 'waited in vain: %s'; exit 90; }; sleep 0.05; done\n"
                % (condition, seconds * 20, condition.replace("'", "")))

    def prop(unit, name):
        return sh("systemctl show -P %s %s" % (name, unit))[1].strip()

    def changed(unit, name, before, seconds=30):
        # Waits in the guest until a unit's property differs from `before`.
        return sh(until('[ "$(systemctl show -P %s %s)" != "%s" ]' % (name, unit, before), seconds),
                  seconds + 30)[0] == 0

    status, out = sh("dpkg -i /run/zed-vm/zed.deb")
    c.expect("install", status == 0, out)
    status, out = sh("test \"$(ls -l /dev/ttyS1 | cut -d' ' -f4)\" = dialout && echo ok")
    c.expect("ttyS1 belongs to dialout", status == 0, out)

    # Start and stop.
    mark = m.mark()
    at = cursor()
    status, out = sh("systemctl start zed@ttyS1")
    c.expect("start: takes the modem off hook, the unit active",
             status == 0 and m.since(mark) == ["ATH1"] and state() == "active",
             "status %d, modem got %s, %s: %s" % (status, m.since(mark), state(), out))
    c.expect("start: DTR stays up", m.computer_lines() & TIOCM_DTR, "lines %x" % m.computer_lines())
    log = journal(at)
    lines = log.strip().split("\n")
    c.expect("journal: the title as two lines, no shade, no diagram",
             lines[0].startswith("ZED version 1.5") and lines[1].startswith("Get it free")
             and "\u2592" not in log and "The line, in seconds" not in log and "blob" not in log, log)
    c.expect("journal: the account names the device", "The modem on /dev/ttyS1, 1200 baud 8N1:" in log
             and "0x3F8" not in log, log)
    c.expect("journal: the last line names the outcome and the status",
             lines[-1] == "zed: off hook, the modem answered OK: callers hear a busy line (status 0)",
             log)
    status, out = sh("systemctl status --no-pager zed@ttyS1 | tail -2")
    c.expect("systemctl status: the outcome among the last lines", "(status 0)" in out, out)
    status, out = sh("journalctl -q -o cat -p err %s --after-cursor='%s'" % (own, at) if at
                     else "journalctl -q -o cat -p err " + own)
    c.expect("journal: nothing at error level after a good start", out.strip() == "", out)

    mark = m.mark()
    status, out = sh("systemctl stop zed@ttyS1")
    c.expect("stop: puts the modem back on hook",
             status == 0 and m.since(mark) == ["ATH0"] and state() == "inactive",
             "status %d, modem got %s, %s: %s" % (status, m.since(mark), state(), out))

    # An upgrade with the unit active sends nothing and leaves it active.
    sh("systemctl start zed@ttyS1")
    mark = m.mark()
    status, out = sh("dpkg -i /run/zed-vm/zed-upgrade.deb")
    time.sleep(1)
    c.expect("upgrade with the unit active: nothing sent, still active",
             status == 0 and m.since(mark) == [] and state() == "active",
             "status %d, modem got %s, %s: %s" % (status, m.since(mark), state(), out))
    reset()

    # Removal while active: prerm stops the instance, whose on-hook run frees the line.
    sh("systemctl start zed@ttyS1")
    mark = m.mark()
    status, out = sh("dpkg -r zed")
    c.expect("dpkg -r with the unit active: the line put back on hook",
             status == 0 and m.since(mark) == ["ATH0"] and state() in ("inactive", ""),
             "status %d, modem got %s, %s: %s" % (status, m.since(mark), state(), out))
    mark = m.mark()
    sh("systemctl stop zed@ttyS1")
    c.expect("after removal a stop sends nothing", m.since(mark) == [], str(m.since(mark)))
    sh("dpkg -i /run/zed-vm/zed.deb; systemctl reset-failed")

    # A stop while the start is still running: the start is cut short, the line put back.
    mark = m.mark()
    sh("systemctl start --no-block zed@ttyS1; sleep 2.5")
    status, out = sh("systemctl stop zed@ttyS1")
    got = m.since(mark)
    c.expect("stop during the start: ATH0 after the cut-short start",
             got[-1:] == ["ATH0"] and state() in ("inactive", "failed"),
             "modem got %s, %s" % (got, state()))
    reset()

    # A modem that sends no result codes (ATQ1): status 4, failed, and the line put back.
    m.quiet = True
    status, got, log = tried("systemctl start zed@ttyS1")
    c.expect("no answer: the start fails, the line put back at once",
             status != 0 and got == ["ATH1", "ATH0"] and state() == "failed",
             "status %d, modem got %s, %s" % (status, got, state()))
    c.expect("no answer: DTR down", not m.computer_lines() & TIOCM_DTR, "%x" % m.computer_lines())
    c.expect("no answer: the journal says status 4",
             "zed: ATH1 sent, but the modem did not answer OK (status 4)" in log, log)
    status, out = sh("systemctl status --no-pager zed@ttyS1")
    c.expect("no answer: systemctl status shows the outcome line, not only systemd's name for 4",
             "(status 4)" in out, out)
    reset()

    # A carrier: status 3, nothing sent, and no on-hook run after it.
    m.carrier(True)
    status, got, log = tried("systemctl start zed@ttyS1")
    c.expect("carrier present: the start fails, nothing sent",
             status != 0 and got == [] and state() == "failed",
             "status %d, modem got %s, %s" % (status, got, state()))
    c.expect("carrier present: the journal says status 3",
             "zed: carrier present, a call in progress: nothing sent (status 3)" in log, log)
    reset()

    # A start asked for while the on-hook run after a failed start is still going is merged into
    # that start's job: it answers what the line is (failed), reset-failed or not, and the next
    # start (or a restart) works. A start during a stop's on-hook run waits for it and runs anew.
    unit = "zed@ttyS1.service"
    zed_running = '[ "$(systemctl show -P MainPID %s)" != 0 ]' % unit
    deactivating = '[ "$(systemctl show -P ActiveState %s)" = deactivating ]' % unit
    sequences = [
        # name, what ends the first start, reset-failed, the second command, it answers 0
        ("after a kill", "kill", False, "start", False),
        ("after a kill and reset-failed", "kill", True, "start", False),
        ("after a kill and reset-failed", "kill", True, "restart", True),
        ("after status 4", "error", False, "start", False),
        ("after status 4 and reset-failed", "error", True, "start", False),
        ("after status 3", "carrier", False, "start", False),
        ("after status 3 and reset-failed", "carrier", True, "start", False),
        ("during a stop's on-hook run", "stop", False, "start", True),
    ]
    for name, cause, reset_failed, command, works in sequences:
        reset()
        m.refuse = "H1" if cause == "error" else None
        m.carrier(cause == "carrier")
        mark = m.mark()
        script = "systemctl start --no-block %s\n" % unit
        if cause == "kill":
            script += until(zed_running) + "systemctl kill -s KILL %s\n" % unit + until(deactivating)
        elif cause == "stop":
            script += until(zed_running) + "systemctl stop --no-block %s\n" % unit + until(deactivating)
        elif cause == "error":
            script += until(deactivating)
        # After status 3 the on-hook run ends at once: the second command comes as it may.
        if reset_failed:
            script += "systemctl reset-failed %s\n" % unit
        script += "systemctl %s %s; echo \"answered $?\"\n" % (command, unit)
        status, out = sh(script, 90)
        answered = re.search(r"answered (\d+)", out)
        got = m.since(mark)
        now = settled_state()
        if works:
            c.expect("%s %s: answers 0, the line busy" % (command, name),
                     status == 0 and answered and answered.group(1) == "0" and now == "active"
                     and got[-1:] == ["ATH1"] and m.off_hook,
                     "modem got %s, %s: %s" % (got, now, out))
        else:
            c.expect("%s %s: fails, the line free" % (command, name),
                     status == 0 and answered and answered.group(1) != "0" and now == "failed"
                     and not m.off_hook and (got == [] if cause == "carrier" else got[-1:] == ["ATH0"]),
                     "modem got %s, %s: %s" % (got, now, out))
            m.refuse = None
            m.carrier(False)
            mark = m.mark()
            status, out = sh("systemctl start %s" % unit)
            c.expect("%s %s: the next start works" % (command, name),
                     status == 0 and m.since(mark) == ["ATH1"] and state() == "active",
                     "status %d, modem got %s, %s: %s" % (status, m.since(mark), state(), out))
    reset()

    # A device named by its path below /dev: the instance escaped with systemd-escape.
    status, out = sh(
        "echo 'SUBSYSTEM==\"tty\", KERNEL==\"ttyS1\", SYMLINK+=\"serial/by-id/zed-vm-modem\"'"
        " >/etc/udev/rules.d/70-zed-vm-by-id.rules && udevadm control --reload &&"
        " udevadm trigger --action=add --settle /dev/ttyS1 && ls -l /dev/serial/by-id/")
    by_id = sh("systemd-escape serial/by-id/zed-vm-modem")[1].strip()
    by_id_unit = "zed@%s.service" % by_id
    mark = m.mark()
    status, out = sh("systemctl start '%s'" % by_id_unit)
    shown = sh("systemctl show -P ExecStart '%s'; systemctl show -P BindsTo '%s'"
               % (by_id_unit, by_id_unit))[1]
    c.expect("by-id name: zed@$(systemd-escape serial/by-id/NAME) opens the link, binds to its device",
             status == 0 and m.since(mark) == ["ATH1"]
             and "--device /dev/serial/by-id/zed-vm-modem COM1" in shown
             and "dev-serial-by\\x2did-zed\\x2dvm\\x2dmodem.device" in shown.replace("\\\\", "\\"),
             "%s: status %d, modem got %s: %s%s" % (by_id_unit, status, m.since(mark), out, shown))
    mark = m.mark()
    status, out = sh("systemctl stop '%s'" % by_id_unit)
    c.expect("by-id name: the stop puts the modem back on hook",
             status == 0 and m.since(mark) == ["ATH0"], "modem got %s: %s" % (m.since(mark), out))
    sh("rm /etc/udev/rules.d/70-zed-vm-by-id.rules && udevadm control --reload &&"
       " udevadm trigger --action=add --settle /dev/ttyS1; systemctl reset-failed")

    # A getty ran on the line once: systemd leaves its node root:tty when it ends, and the
    # start gives the node back to udev first.
    sh("systemctl start serial-getty@ttyS1; sleep 3; systemctl stop serial-getty@ttyS1")
    status, before = sh("stat -c %G /dev/ttyS1")
    sh("systemctl start serial-getty@ttyS1; sleep 3")
    mark = m.mark()
    status, out = sh("systemctl start zed@ttyS1")
    status2, after = sh("stat -c %G /dev/ttyS1; systemctl is-active serial-getty@ttyS1")
    c.expect("after a getty: its node given back, the getty stopped, the start works",
             before.strip() == "tty" and status == 0 and m.since(mark) == ["ATH1"]
             and after.split() == ["dialout", "inactive"] and settled_state() == "active",
             "group before %s, status %d, modem got %s, after %s: %s"
             % (before.strip(), status, m.since(mark), after.split(), out))
    reset()

    # Busy: a second zed, a flock holder, a live lock file; an opener without a lock is not
    # seen (as zed(1) says). Each holder is in place before the start: the second zed is stopped
    # (SIGSTOP) once its lock file is there, and goes on after the start, so that its own ATH1
    # is counted once whenever it comes. /run/holder names the process that holds the line.
    hold_then_tell = "sh -c 'echo $$ >/run/holder; exec sleep 60'"
    cases = [
        ("a second zed",
         "zed --device /dev/ttyS1 COM1 >/dev/null 2>&1 &\necho $! >/run/holder\n"
         + until("[ -e /run/lock/LCK..ttyS1 ]") + "kill -STOP $(cat /run/holder)", True),
        ("a flock holder", "flock /dev/ttyS1 %s >/dev/null 2>&1 &\n" % hold_then_tell
         + until("[ -s /run/holder ]"), True),
        ("a live lock file",
         "sleep 60 >/dev/null 2>&1 &\nprintf '%10d\\n' $! >/run/lock/LCK..ttyS1; echo $! >/run/holder",
         True),
        ("an opener without a lock", "%s <>/dev/ttyS1 >/dev/null 2>&1 &\n" % hold_then_tell
         + until("[ -s /run/holder ]"), False),
    ]
    # The holder's end: the second zed goes on and finishes its run; the others are ended.
    gone = until('[ ! -e /proc/"$pid" ]') + "rm -f /run/holder /run/lock/LCK..ttyS1"
    for name, holder, seen in cases:
        sh("rm -f /run/holder")
        mark = m.mark()
        status, out = sh(holder)
        at = cursor()
        status, _ = sh("systemctl start zed@ttyS1")
        now = settled_state()
        log = journal(at)
        if name == "a second zed":
            sh("pid=$(cat /run/holder); kill -CONT $pid\n" + gone)
        else:
            sh("pid=$(cat /run/holder); kill $pid\n" + gone)
        got = m.since(mark)
        if seen:
            c.expect("busy, %s: the start fails, nothing sent by it" % name,
                     status != 0 and now == "failed" and "busy" in log and "(status 1)" in log
                     and got.count("ATH1") == (1 if name == "a second zed" else 0),
                     "status %d, modem got %s, %s: %s" % (status, got, now, log))
        else:
            c.expect("not busy, %s: zed does not see it" % name,
                     status == 0 and got == ["ATH1"], "status %d, modem got %s" % (status, got))
        reset()

    # Another program takes the line while the unit is active (exited): the stop fails.
    sh("rm -f /run/holder; systemctl start zed@ttyS1\nflock /dev/ttyS1 %s >/dev/null 2>&1 &\n"
       % hold_then_tell + until("[ -s /run/holder ]"))
    mark = m.mark()
    status, out = sh("systemctl stop zed@ttyS1")
    c.expect("line taken while active: the stop sends nothing, the unit failed",
             m.since(mark) == [] and state() == "failed", "modem got %s, %s" % (m.since(mark), state()))
    sh("pid=$(cat /run/holder); kill $pid\n" + gone)
    reset()

    one_lock_per_line(guest, c)

    # The udev mark keeps ModemManager off the marked line only.
    status, out = sh(
        "echo 'SUBSYSTEM==\"tty\", KERNEL==\"ttyS1\", ENV{ZED_LINE}=\"1\"' >/etc/udev/rules.d/70-zed-line.rules;"
        " udevadm control --reload && udevadm trigger --action=change --settle /dev/ttyS1 /dev/ttyS2;"
        " udevadm info -q property /dev/ttyS1 | grep -E 'ZED_LINE|ID_MM'; echo --;"
        " udevadm info -q property /dev/ttyS2 | grep -E 'ZED_LINE|ID_MM'")
    marked, unmarked = out.split("--")
    c.expect("udev mark: ttyS1 left alone by ModemManager, ttyS2 not",
             "ID_MM_DEVICE_IGNORE=1" in marked and "ZED_LINE=1" in marked and "ID_MM" not in unmarked, out)

    # The busy hours as the package ships them, fired by moving the guest's clock: to tomorrow
    # noon first, so that the time of day the test runs at does not matter.
    busy, free = "zed-busy@ttyS1.service", "zed-free@ttyS1.service"
    sh('date -s "$(date -d tomorrow +%F) 12:00:00"')
    # A start is tried again every 2 minutes after a call; every 2 s here.
    sh("mkdir -p /etc/systemd/system/zed-busy@.service.d &&"
       " printf '[Service]\\nRestartSec=2s\\n' >/etc/systemd/system/zed-busy@.service.d/zed-vm.conf &&"
       " systemctl daemon-reload")
    mark = m.mark()
    status, out = sh("systemctl enable --now zed-busy@ttyS1.timer zed-free@ttyS1.timer\n"
                     + until('[ "$(systemctl show -P Result %s)" = exec-condition ]' % busy))
    c.expect("busy hours enabled at noon: outside the hours, nothing done",
             status == 0 and m.since(mark) == [] and state() == "inactive",
             "status %d, modem got %s, %s: %s" % (status, m.since(mark), state(), out))

    def at(day, time_of_day):
        # Moves the guest's clock to a time of today or tomorrow.
        sh('date -s "$(date %s+%%F) %s"' % ("-d tomorrow " if day == "tomorrow" else "", time_of_day))

    recipe = "systemctl list-timers 'zed-*'; journalctl -u 'zed@*' -S yesterday | grep '(status'"

    # A good night.
    mark = m.mark()
    at("today", "21:59:57")
    fired = m.wait_for(mark, "ATH1", 30)
    c.expect("busy hours at 22:00: off hook", fired and settled_state() == "active",
             "modem got %s, %s" % (m.since(mark), state()))
    mark = m.mark()
    at("tomorrow", "06:59:57")
    fired = m.wait_for(mark, "ATH0", 30)
    c.expect("busy hours at 07:00: on hook", fired and settled_state() == "inactive",
             "modem got %s, %s" % (m.since(mark), state()))
    status, good = sh(recipe)
    c.expect("did last night work: a good night shows both timers, busy at 22:00, free at 07:00",
             "zed-busy@ttyS1.timer" in good and "zed-free@ttyS1.timer" in good
             and re.search(r" 22:00:\d\d .*callers hear a busy line \(status 0\)", good)
             and re.search(r" 07:00:\d\d .*the line is free \(status 0\)", good), good)

    # A night whose 22:00 start meets a modem that answers ATH1 with ERROR: no try after it.
    m.refuse = "H1"
    mark = m.mark()
    before = prop(busy, "NRestarts")
    at("today", "21:59:57")
    status, out = sh(until('[ "$(systemctl show -P ActiveState %s)" = failed ]' % busy))
    tries = prop(busy, "NRestarts")
    c.expect("busy hours, status 4 at 22:00: the line put back, not tried again",
             status == 0 and m.since(mark) == ["ATH1", "ATH0"] and state() == "failed"
             and prop(busy, "ExecMainStatus") == "4" and tries == before,
             "modem got %s, %s, %s tries: %s" % (m.since(mark), state(), tries, out))
    m.refuse = None
    before = prop(free, "InactiveEnterTimestampMonotonic")
    at("tomorrow", "06:59:57")
    changed(free, "InactiveEnterTimestampMonotonic", before)
    status, bad = sh(recipe)
    c.expect("did last night work: a failed 22:00 start shows status 4 and no busy line",
             re.search(r" 22:00:\d\d .*ATH1 sent, but the modem did not answer OK \(status 4\)", bad)
             and "callers hear a busy line" not in bad, bad)

    # A call at 22:00: status 3, tried again until the line is busy. (NRestarts counts on
    # from one night to the next.)
    m.carrier(True)
    mark = m.mark()
    tries = prop(busy, "NRestarts")
    at("today", "21:59:57")
    status, out = sh(until('[ "$(systemctl show -P NRestarts %s)" -gt %s ]' % (busy, tries), 60), 90)
    m.carrier(False)
    fired = m.wait_for(mark, "ATH1", 30)
    c.expect("busy hours, a call at 22:00: tried again, busy once the call is over",
             status == 0 and fired and settled_state() == "active" and m.since(mark) == ["ATH1"],
             "modem got %s, %s: %s" % (m.since(mark), state(), out))
    mark = m.mark()
    at("tomorrow", "06:59:57")
    m.wait_for(mark, "ATH0", 30)

    # A call all night: tried again until 07:00, which ends the tries; nothing sent.
    m.carrier(True)
    mark = m.mark()
    tries = prop(busy, "NRestarts")
    at("today", "21:59:57")
    status, out = sh(until('[ "$(systemctl show -P NRestarts %s)" -gt %s ]' % (busy, tries), 60), 90)
    before = prop(free, "InactiveEnterTimestampMonotonic")
    at("tomorrow", "06:59:57")
    ended = changed(free, "InactiveEnterTimestampMonotonic", before)
    now = prop(busy, "ActiveState")
    c.expect("busy hours, a call all night: tried until 07:00, then no more, nothing sent",
             status == 0 and ended and now in ("inactive", "failed") and m.since(mark) == []
             and settled_state() == "failed",
             "modem got %s, %s, %s: %s" % (m.since(mark), now, state(), out))
    m.carrier(False)

    # Boots that missed the start or the end of the hours, or both: the guest's clock (its RTC)
    # set past them, then a reboot. The line ends as the clock says.
    def boot_at(when):
        # True once the guest has booted at that time (within a minute) and zed-busy@, which
        # the timer starts at boot, has looked at the clock and ended; and what the guest says.
        status, out = sh('at=$(date -d "%s" +%%s) &&'
                         ' hwclock --set --utc --date "$(date -u -d "@$at" "+%%F %%T")" && echo "$at"'
                         % when)
        guest.reboot()
        status2, out2 = sh('echo "booted at $(date +%s)"\n' + until(
            '[ "$(systemctl show -P InactiveEnterTimestampMonotonic %s)" != 0 ]'
            ' && [ "$(systemctl show -P ActiveState %s)" != activating ]' % (busy, busy), 60)
            + "journalctl -b -q -o short -u %s | tail -5" % busy, 90)
        booted = re.search(r"booted at (\d+)", out2)
        at_time = out.strip().split("\n")[-1]
        on_time = (status == 0 and booted is not None and at_time.isdigit()
                   and 0 <= int(booted.group(1)) - int(at_time) < 120)
        return on_time and status2 == 0, "set %s: %s; %s" % (when, out.strip(), out2.strip())

    for name, when, expected, now in [
            ("a boot past 22:00: busy", "today 22:30", ["ATH1"], "active"),
            ("a boot past 07:00: free (ATH0 at the shutdown, nothing at boot)", "tomorrow 07:30",
             ["ATH0"], "inactive"),
            ("a boot past 22:00 and 07:00: free, nothing sent", "tomorrow 07:30", [], "inactive")]:
        mark = m.mark()
        decided, said = boot_at(when)
        c.expect(name, decided and m.since(mark) == expected and settled_state() == now,
                 "modem got %s, %s: %s" % (m.since(mark), state(), said))

    # Other hours: README.Debian's drop-ins, busy from 20:00 to 06:30.
    hours = [name for name in drop_ins if "-busy@.timer.d/" in name or "-free@.timer.d/" in name]
    for name in hours:
        sh("mkdir -p %s && cat >%s <<'EOF'\n%sEOF" % (os.path.dirname(name), name, drop_ins[name]))
    sh("systemctl daemon-reload")
    mark = m.mark()
    at("today", "19:59:57")
    fired = m.wait_for(mark, "ATH1", 30)
    c.expect("README.Debian's other hours: busy at 20:00",
             len(hours) == 2 and fired and settled_state() == "active",
             "%s: modem got %s, %s" % (hours, m.since(mark), state()))
    mark = m.mark()
    at("tomorrow", "06:29:57")
    fired = m.wait_for(mark, "ATH0", 30)
    c.expect("README.Debian's other hours: free at 06:30", fired and settled_state() == "inactive",
             "modem got %s, %s" % (m.since(mark), state()))
    # The timers go first: a reload back to 22:00 and 07:00 at 06:30 would fire the busy timer
    # at once (22:00 has passed since it last fired) and make the line busy, as the clock says.
    sh("systemctl disable --now zed-busy@ttyS1.timer zed-free@ttyS1.timer;"
       " systemctl stop zed-busy@ttyS1.service; rm -f %s; systemctl daemon-reload" % " ".join(hours))
    reset()

    # The program that answers on the line, a unit of its own holding a flock: with
    # README.Debian's drop-in, zed@ and it stop each other.
    answering = "zed-vm-answer@ttyS1.service"
    holding = until("[ -e /run/zed-vm-answer ]")
    sh("cp /run/zed-vm/zed-vm-answer@.service /etc/systemd/system/ && systemctl daemon-reload &&"
       " systemctl start %s\n" % answering + holding)
    status, out = sh("systemctl start zed@ttyS1")
    c.expect("answering unit without the drop-in: zed finds the line busy",
             status != 0 and settled_state() == "failed", "%s: %s" % (state(), out))
    reset()
    conf = [name for name in drop_ins if name.endswith("/NAME@.service.d/zed.conf")]
    for name in conf:
        path = name.replace("NAME@", "zed-vm-answer@")
        sh("mkdir -p %s && cat >%s <<'EOF'\n%sEOF" % (os.path.dirname(path), path, drop_ins[name]))
    sh("systemctl daemon-reload")
    mark = m.mark()
    status, out = sh("systemctl start zed@ttyS1; echo \"answered $?\"; systemctl is-active %s"
                     % answering)
    c.expect("answering unit with README.Debian's drop-in: starting zed@ stops it, the line busy",
             len(conf) == 1 and "answered 0" in out and m.since(mark) == ["ATH1"]
             and state() == "active" and out.strip().endswith("inactive"),
             "%s: modem got %s, %s: %s" % (conf, m.since(mark), state(), out))
    mark = m.mark()
    status, out = sh("systemctl start %s; echo \"answered $?\"\n" % answering + holding
                     + "systemctl is-active %s" % answering)
    c.expect("answering unit with the drop-in: starting it stops zed@ first, the line freed",
             "answered 0" in out and m.since(mark) == ["ATH0"] and state() == "inactive"
             and out.strip().endswith("\nactive"), "modem got %s, %s: %s" % (m.since(mark), state(), out))
    sh("systemctl stop %s" % answering)
    reset()

    # An enabled unit across a reboot: on hook at the shutdown, off hook again at boot.
    sh("systemctl enable zed@ttyS1 && systemctl start zed@ttyS1")
    mark = m.mark()
    guest.reboot()
    time.sleep(2)
    booted = m.wait_for(mark, "ATH1", 60)
    c.expect("enabled unit across a reboot: ATH0 at shutdown, ATH1 at boot",
             booted and m.since(mark)[:1] == ["ATH0"] and settled_state() == "active",
             "modem got %s, %s" % (m.since(mark), state()))

    # dpkg -P with the busy hours enabled too: the timers stopped, the line put back; the
    # package's files go, the administrator's enable links are left, dangling.
    sh("systemctl enable --now zed-busy@ttyS1.timer zed-free@ttyS1.timer")
    mark = m.mark()
    status, out = sh("dpkg -P zed; ls /etc/systemd/system/multi-user.target.wants/"
                     " /etc/systemd/system/timers.target.wants/;"
                     " systemctl is-active zed-busy@ttyS1.timer zed-free@ttyS1.timer")
    c.expect("dpkg -P: the timers stopped, the line put back, the enable links left",
             m.since(mark) == ["ATH0"] and "zed@ttyS1.service" in out and "zed-busy@ttyS1.timer" in out
             and out.split()[-2:] == ["inactive", "inactive"],
             "modem got %s: %s" % (m.since(mark), out))

    print("%d passed, %d failed" % (c.passed, c.failed), flush=True)
    if c.failed:
        sys.exit(1)


def one_lock_per_line(guest, c):
    """One line, one lock: a second node of ttyS1, a zed in a pid namespace of its own, the
    console, and a killed run's lock under the unit's sandbox."""
    m = guest.modem
    sh = guest.sh
    # The holders of the checks before are gone (each is waited for).
    sh("systemctl stop zed@ttyS1.service; systemctl reset-failed zed@ttyS1.service;"
       " rm -f /run/lock/LCK..ttyS1")
    m.quiet = False
    m.carrier(False)
    # The first zed holds the line (its pauses last about 3 s); the second starts once its
    # lock is there. The second node lies in /dev (/run allows no device nodes).
    first = ("zed --device /dev/ttyS1 COM1 >/dev/null 2>&1 & n=0; until [ -e /run/lock/LCK..ttyS1 ]"
             " || [ $n -ge 100 ]; do sleep 0.1; n=$((n + 1)); done; ")
    second_node = "mknod -m 660 /dev/ttyS1-again c 4 65 && chgrp dialout /dev/ttyS1-again; "

    cases = [
        ("a second node of ttyS1", second_node + first +
         "zed --device /dev/ttyS1-again COM1 2>&1 >/dev/null", "busy: locked by process"),
        ("a zed in a pid namespace of its own", first +
         "unshare --pid --fork --mount-proc zed --device /dev/ttyS1 COM1 2>&1 >/dev/null",
         "which zed cannot see from the pid namespace it runs in"),
        ("a second node in a pid namespace of its own", second_node + first +
         "unshare --pid --fork --mount-proc zed --device /dev/ttyS1-again COM1 2>&1 >/dev/null",
         "which zed cannot see from the pid namespace it runs in"),
    ]
    for name, script, said in cases:
        mark = m.mark()
        status, out = sh(script + "; echo status $?; wait; rm -f /dev/ttyS1-again")
        got = m.since(mark)
        c.expect("one lock per line, %s: busy, the line sent to once" % name,
                 "status 1" in out and said in out and got.count("ATH1") == 1,
                 "modem got %s: %s" % (got, out))
        sh("sleep 3")

    # The console (ttyS0 here) is no line of its own: refused before any lock or open.
    mark = m.mark()
    status, out = sh("zed --device /dev/console COM1 2>&1 >/dev/null; echo status $?;"
                     " ls /run/lock/LCK..console 2>&1")
    c.expect("/dev/console: no line of its own, nothing locked or sent",
             "status 1" in out and "no line of its own" in out and "No such file" in out
             and m.since(mark) == [], out)

    # A run of the unit killed in the middle: its lock is taken over under the unit's sandbox
    # (ProtectProc=invisible, ProcSubset=pid): the stop's on-hook run and the next start work.
    mark = m.mark()
    # The next start comes once the on-hook run after the kill has ended: one asked for while
    # it runs fails (zed(1)).
    sh("systemctl start --no-block zed@ttyS1; sleep 1.5; systemctl kill -s KILL zed@ttyS1\n"
       "n=0; while systemctl show -P ActiveState zed@ttyS1 | grep -qx 'activating\\|deactivating'"
       " && [ $n -lt 600 ]; do sleep 0.05; n=$((n + 1)); done")
    status, out = sh("systemctl reset-failed zed@ttyS1; systemctl start zed@ttyS1; echo status $?;"
                     " journalctl -q -o cat -n 20 _SYSTEMD_UNIT=zed@ttyS1.service | grep 'busy:'")
    got = m.since(mark)
    c.expect("a killed run of the unit: its lock taken over, the next start off hook",
             "status 0" in out and "busy:" not in out and got[-1:] == ["ATH1"],
             "modem got %s: %s" % (got, out))
    sh("systemctl stop zed@ttyS1.service; systemctl reset-failed zed@ttyS1.service")


if __name__ == "__main__":
    main()
