#!/usr/bin/env python3
"""Simulated serial console of an Olvarn device, on the master side of a pseudo terminal.

The console wakes on Ctrl-Z (only at the configured baud rate, read from the terminal's
settings), shows its banner, asks for the password and then serves "sysinfo", "readconfig",
"writeconfig", "do f/f" (XMODEM receive, checksum variant) and "x" (log out). A boot loader
mode ignores the console and offers the XMODEM upload at 38400 baud after CAN CAN CAN CR.

Tests steer it through a JSON control socket on 127.0.0.1:
  {"op": "set", ...settings}   merge settings ("reset": true first restores the defaults)
  {"op": "get"}                state: stored configuration, received firmware, event log
Every event is also appended to the log file as a JSON line. It exits after --run-time s.
"""
import argparse
import json
import os
import select
import signal
import socket
import termios
import time
import tty

DEFAULTS = {
    "baud": 0,              # answer only at this rate; 0 = at any rate
    "password": "secret",   # "" = a console without password
    "banner_type": "| ORDA 1612 Office",
    "version_line": "| Ver. 3.42.0012 / 12.03.2026",
    "serial_line": "| SN.  4711000815",
    "name_line": '"Buero-1", Olvarn Systems, Hamburg',
    "reprompt": False,      # ask for the password a second time after a right one
    "wrong_text": "Login incorrect",
    "sysinfo": [
        "DEVICE: ORDA 1612 Office",
        "CONFIG-STATUS: 48",
        "FEATUREWORD: 1010",
        "HW-MASK: 11",
        "TIME: 00000000000000",
        "IP-ADDRESS: 0.0.0.0",
        "INTRANET-ADDRESS: 0.0.0.0",
    ],
    "config": ["[General]", "Name=Buero-1", "", "[Lan]", "Address=10.0.0.1"],
    "config_leading_blank": 2,
    "boot_loader": False,   # the console sleeps; only the boot loader answers
    "xmodem_nak_first": 0,  # answer this many first block packets with NAK
    "xmodem_cancel_at": 0,  # answer block n with CAN
    "silent": False,        # no answer at all
}

BAUDS = {termios.B38400: 38400, termios.B57600: 57600, termios.B115200: 115200,
         termios.B9600: 9600}


class Console:
    def __init__(self, master, slave, log_path):
        self.master = master
        self.slave = slave
        self.log_path = log_path
        self.reset()

    def reset(self):
        self.settings = json.loads(json.dumps(DEFAULTS))
        self.state = "sleep"
        self.buffer = b""
        self.events = []
        self.stored_config = None
        self.firmware = None
        self.xm_data = b""
        self.xm_expect = 1
        self.xm_naks = 0
        self.wrote = []
        self.last_rx = time.monotonic()
        self.wake_attempts = 0

    def log(self, kind, **data):
        event = {"t": round(time.time(), 3), "event": kind}
        event.update(data)
        self.events.append(event)
        with open(self.log_path, "a") as f:
            f.write(json.dumps(event) + "\n")

    def baud(self):
        try:
            speed = termios.tcgetattr(self.slave)[5]
        except termios.error:
            return 0
        return BAUDS.get(speed, speed)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        os.write(self.master, data)

    def rate_ok(self, wanted):
        return not wanted or self.baud() == wanted

    def banner(self):
        s = self.settings
        self.send("\r\n" + s["banner_type"] + "\r\n" + s["version_line"] + "\r\n" +
                  s["serial_line"] + "\r\n\r\n" + s["name_line"] + "\r\n")
        if s["password"]:
            self.send("Password:")
            self.state = "password"
        else:
            self.prompt()

    def prompt(self):
        self.send("\r\nBuero-1> ")
        self.state = "command"

    def take_line(self):
        """A CR-terminated line from the buffer, or None."""
        i = self.buffer.find(b"\r")
        if i < 0:
            return None
        line, self.buffer = self.buffer[:i], self.buffer[i + 1:]
        return line.decode("latin-1")

    def feed(self, data):
        self.last_rx = time.monotonic()
        s = self.settings
        if s["silent"]:
            return
        if self.state == "xmodem":
            self.buffer += data
            self.xmodem()
            return
        if self.state in ("sleep", "boot"):
            for b in data:
                if b == 0x1A:
                    self.wake_attempts += 1
                if b == 0x1A and not s["boot_loader"] and self.rate_ok(s["baud"]):
                    self.log("wake", baud=self.baud())
                    self.send("\r\nOutband")
                    self.state = "woken"
                    self.buffer = b""
                    return
            if s["boot_loader"] and self.baud() == 38400 and b"\x18\x18\x18" in data:
                self.log("bootloader")
                self.send("\r\nFLASHROM-Upload")
                self.start_xmodem()
            return
        self.buffer += data
        while True:
            line = self.take_line()
            if line is None:
                return
            self.line(line)
            if self.state in ("sleep", "xmodem"):
                return

    def line(self, line):
        s = self.settings
        if self.state == "woken":
            self.banner()
        elif self.state == "password":
            ok = line == s["password"]
            # The password itself is never logged.
            self.log("password", ok=ok, length=len(line))
            if not ok:
                self.send("\r\n" + s["wrong_text"] + "\r\n")
                self.state = "sleep"
            elif s["reprompt"]:
                self.send("\r\nPassword:")
                self.state = "reprompt"
            else:
                self.prompt()
        elif self.state == "reprompt":
            self.log("reprompt_answer", empty=(line == ""))
            self.prompt()
        elif self.state == "command":
            self.command(line.strip())
        elif self.state == "writeconfig":
            if line == "" and not self.wrote:
                return
            if line == "":
                self.stored_config = self.wrote
                self.log("writeconfig", lines=len(self.wrote))
                self.prompt()
                return
            self.wrote.append(line)

    def command(self, cmd):
        self.log("command", text=cmd)
        s = self.settings
        if cmd == "":
            self.send("\r\nBuero-1> ")
        elif cmd == "sysinfo":
            self.send("sysinfo\r\n")
            for row in s["sysinfo"]:
                self.send(row + "\r\n")
            self.prompt()
        elif cmd == "readconfig":
            self.send("\r\n" * s["config_leading_blank"])
            lines = self.stored_config if self.stored_config is not None else s["config"]
            # An empty row ends the text for the reader.
            for row in lines:
                self.send(row + "\r\n")
            self.send("\r\n")
            self.prompt()
        elif cmd == "writeconfig":
            self.wrote = []
            self.state = "writeconfig"
        elif cmd == "do f/f":
            self.send("\r\nFLASHROM-Upload")
            self.start_xmodem()
        elif cmd == "x":
            self.send("\r\nbye\r\n")
            self.state = "sleep"
        else:
            self.send("\r\nunknown command\r\n")
            self.prompt()

    def start_xmodem(self):
        self.state = "xmodem"
        self.buffer = b""
        self.xm_data = b""
        self.xm_expect = 1
        self.xm_naks = 0

    def xmodem(self):
        s = self.settings
        while self.buffer:
            first = self.buffer[0]
            if first == 0x04:
                self.buffer = self.buffer[1:]
                self.send(b"\x06")
                self.firmware = self.xm_data
                self.log("xmodem_done", size=len(self.xm_data))
                self.state = "sleep"
                return
            if first != 0x01:
                self.buffer = self.buffer[1:]
                continue
            if len(self.buffer) < 132:
                return
            packet, self.buffer = self.buffer[:132], self.buffer[132:]
            block, inverse, data, checksum = packet[1], packet[2], packet[3:131], packet[131]
            good = block == (255 - inverse) and checksum == sum(data) % 256
            self.log("xmodem_block", block=block, good=good)
            if s["xmodem_cancel_at"] and self.xm_expect == s["xmodem_cancel_at"]:
                self.send(b"\x18")
                self.log("xmodem_cancel")
                self.state = "sleep"
                return
            if block == 1 and self.xm_expect == 1 and self.xm_naks < s["xmodem_nak_first"]:
                self.xm_naks += 1
                self.send(b"\x15")
                continue
            if good and block == (self.xm_expect & 0xFF):
                self.xm_data += data
                self.xm_expect += 1
                self.send(b"\x06")
            elif good and block == ((self.xm_expect - 1) & 0xFF):
                self.send(b"\x06")  # a repeat of the last block
            else:
                self.send(b"\x15")

    def status(self):
        return {"stored_config": self.stored_config,
                "firmware_hex": self.firmware.hex() if self.firmware is not None else None,
                "events": self.events, "baud": self.baud(),
                "wake_attempts": self.wake_attempts}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--link", required=True, help="symlink to create for the terminal")
    ap.add_argument("--control-port", type=int, required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--ready", required=True)
    ap.add_argument("--run-time", type=float, default=600)
    args = ap.parse_args()

    # Stopped by its process id: still remove the link.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(SystemExit(0)))
    master, slave = os.openpty()
    tty.setraw(slave)
    os.set_blocking(master, False)
    path = os.ttyname(slave)
    if os.path.lexists(args.link):
        os.unlink(args.link)
    os.symlink(path, args.link)
    control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    control.bind(("127.0.0.1", args.control_port))
    console = Console(master, slave, args.log)
    with open(args.ready, "w") as f:
        f.write(path + "\n")
    end = time.monotonic() + args.run_time
    try:
        while time.monotonic() < end:
            ready, _, _ = select.select([master, control], [], [], 0.2)
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except (BlockingIOError, OSError):
                    data = b""
                if data:
                    console.feed(data)
            if control in ready:
                request, sender = control.recvfrom(65536)
                try:
                    req = json.loads(request.decode())
                    if req.get("op") == "set":
                        if req.pop("reset", False):
                            console.reset()
                        req.pop("op")
                        console.settings.update(req)
                        answer = {"ok": True}
                    else:
                        answer = console.status()
                except (ValueError, KeyError) as e:
                    answer = {"ok": False, "error": str(e)}
                control.sendto(json.dumps(answer).encode(), sender)
    finally:
        if os.path.islink(args.link):
            os.unlink(args.link)


if __name__ == "__main__":
    main()
