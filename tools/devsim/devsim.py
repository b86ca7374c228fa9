#!/usr/bin/env python3
"""Simulated Olvarn device for the device access tests.

A TFTP server that answers the device's remote command names (sysinfo, readconfig,
writeconfig, writeflash, activateimage, time), keeps the configuration text and the uploaded
firmware in a state folder, and answers broadcast "sysinfo" requests for the device search.
Several simulated devices can live in one process, each on its own loopback address; all
share the listening port. Every packet in and out is logged as one JSON line.

A control socket (UDP, JSON requests, JSON answers) changes the settings while it runs:
  {"op": "set", "dev": "127.0.0.2", "oack": false, ...}   change settings of a device
  {"op": "add", "dev": "127.0.0.5", ...}                  add a device
  {"op": "reset"}                                         defaults, state and log cleared
  {"op": "state", "dev": "127.0.0.2"}                     settings and state of a device
  {"op": "sync"}                                          answered once no transfer runs
  {"op": "quit"}
The process ends by itself after --run-time seconds.
"""

import argparse
import json
import os
import select
import socket
import struct
import sys
import threading
import time

from profiles import PROFILES, profile_settings

OP_RRQ, OP_WRQ, OP_DATA, OP_ACK, OP_ERROR, OP_OACK = 1, 2, 3, 4, 5, 6
OP_NAMES = {1: "RRQ", 2: "WRQ", 3: "DATA", 4: "ACK", 5: "ERROR", 6: "OACK"}
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)

DEFAULTS = {
    "password": "",
    "oack": True,            # answer a blksize option with OACK
    "oack_blksize": None,    # block size named in the OACK (None: the one asked for, at most 8192)
    "oack_drop_blksize": False,  # OACK that names another option only
    "oack_tail": "",         # raw text appended to the OACK options (e.g. "bl")
    "fresh_port": True,      # answer each transfer from a new port, else from the listening one
    "silence_after_write": 0.0,  # seconds without any answer after a write, upload, activate or time
    "ignore_requests": 0,    # requests dropped before one is answered
    "answer_delay": 0.0,     # seconds before a request is answered
    "drop_acks": 0,          # ACKs of DATA ignored during a read (the server resends the DATA)
    "dup_ack_block": 0,      # during a write: before ACKing this block, ACK the previous one once
    "ack_delay": 0.0,        # seconds before each ACK of a write (a slow device)
    "foreign_after_block": 0,  # after this DATA/ACK block, a stray packet from another port
    "foreign_address": "",   # source address of that stray packet (default: the device's own)
    "wrong_password_text": False,  # readconfig with a wrong password answers a text, not ERROR 4
    "config_text": "[System]\r\nName=sim\r\n",
    "broadcast": True,       # answer broadcast sysinfo requests
    "delivery_state": False,  # no configured address: broadcast answers say 0.0.0.0
    "requery_address": "",   # in delivery state: the address the device answers from when asked again
    "sysinfo_missing": [],   # keys left out of the information text
    "sysinfo_repeat": [],    # keys given twice
    "sysinfo_full": False,   # pad the information text to exactly 512 bytes
    "sysinfo_extra": "",     # lines appended to the information text
    "device": "Olvarn RT 1202",
    "hw_release": "A1B2",
    "version": "3.42",
    "date": "01022003",
    "serial": "0123456789",
    "name": "sim",
    "mac": "00A0570A0B0C",
    "ip_address": "",        # default: the device's own address
    "ip_netmask": "255.255.255.0",
    "intranet_address": "",
    "config_status": 0,
    "time": "12000001012004",
    "firmware_status": "",
    "featureword": "",
    "hw_mask": "",
    "quasolt_port": 0,
    "block_limit": 8192,
    "password_item": "",     # configuration item whose written value becomes the password
}

SYSINFO_KEYS = [
    ("device", "DEVICE:"), ("hw_release", "HW-RELEASE:"), ("version", "VERSION:"),
    ("serial", "SERIAL-NUMBER:"), ("name", "NAME:"), ("mac", "MAC-ADDRESS:"),
    ("ip_address", "IP-ADDRESS:"), ("ip_netmask", "IP-NETMASK:"),
    ("intranet_address", "INTRANET-ADDRESS:"), ("config_status", "CONFIG-STATUS:"),
    ("time", "TIME:"), ("firmware_status", "FIRMWARE-STATUS:"),
    ("featureword", "FEATUREWORD:"), ("hw_mask", "HW-MASK:"), ("quasolt_port", "QUASOLT-PORT:"),
]


class Log:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.start = time.monotonic()
        self.file = open(path, "w") if path else None

    def write(self, **entry):
        entry["t"] = round(time.monotonic() - self.start, 4)
        if not self.file:
            return
        with self.lock:
            self.file.write(json.dumps(entry) + "\n")
            self.file.flush()

    def truncate(self):
        with self.lock:
            if self.file:
                self.file.seek(0)
                self.file.truncate()
            self.start = time.monotonic()


def describe(packet):
    """Log fields of a TFTP packet."""
    if len(packet) < 2:
        return {"op": "?", "len": len(packet)}
    op = struct.unpack("!H", packet[:2])[0]
    out = {"op": OP_NAMES.get(op, str(op)), "len": len(packet)}
    if op in (OP_RRQ, OP_WRQ, OP_OACK):
        parts = packet[2:].split(b"\0")
        if op != OP_OACK:
            out["file"] = parts[0].decode("latin-1") if parts else ""
            out["mode"] = parts[1].decode("latin-1") if len(parts) > 1 else ""
            parts = parts[2:]
        opts = {}
        for i in range(0, len(parts) - 1, 2):
            opts[parts[i].decode("latin-1")] = parts[i + 1].decode("latin-1")
        out["options"] = opts
        out["raw"] = packet.hex()
    elif op in (OP_DATA, OP_ACK) and len(packet) >= 4:
        out["block"] = struct.unpack("!H", packet[2:4])[0]
        if op == OP_DATA:
            out["size"] = len(packet) - 4
    elif op == OP_ERROR and len(packet) >= 4:
        out["code"] = struct.unpack("!H", packet[2:4])[0]
        out["msg"] = packet[4:].split(b"\0")[0].decode("latin-1")
    if op in (OP_ACK, OP_ERROR):
        out["raw"] = packet.hex()
    return out


def addr_text(a):
    return "%s:%d" % (a[0], a[1])


PASSWORD_KEY = b"Tagfalterwiesel"


def decode_password(stored):
    """The programs' stored password text: hex pairs of (byte xor key byte)."""
    out = bytearray()
    for i in range(0, len(stored) - 1, 2):
        try:
            v = int(stored[i:i + 2], 16) ^ PASSWORD_KEY[len(out) % len(PASSWORD_KEY)]
        except ValueError:
            break
        if v == 0:
            break
        out.append(v)
    return out.decode("latin-1")


def error_packet(code, message):
    return struct.pack("!HH", OP_ERROR, code) + message.encode("latin-1") + b"\0"


class Device:
    def __init__(self, sim, address, settings):
        self.sim = sim
        self.address = address
        self.settings = dict(DEFAULTS)
        self.settings.update(settings)
        self.state_dir = os.path.join(sim.state_root, address)
        os.makedirs(self.state_dir, exist_ok=True)
        self.silent_until = 0.0
        self.ignored = 0
        self.active_image = 0
        self.clock = ""
        self.firmware_version = ""
        self.lock = threading.Lock()
        self.write_config(self.settings["config_text"].encode("latin-1"))

    # State folder -------------------------------------------------------------------------
    def config_path(self):
        return os.path.join(self.state_dir, "config.txt")

    def firmware_path(self):
        return os.path.join(self.state_dir, "firmware.qvx")

    def write_config(self, data):
        with open(self.config_path(), "wb") as f:
            f.write(data)

    def read_config(self):
        with open(self.config_path(), "rb") as f:
            return f.read()

    # Information text ---------------------------------------------------------------------
    def sysinfo(self, requery=False, for_broadcast=False):
        s = self.settings
        values = dict(s)
        values["ip_address"] = s["ip_address"] or self.address
        if s["delivery_state"] and not requery:
            values["ip_address"] = "0.0.0.0"
        if self.firmware_version:
            values["version"] = self.firmware_version
        if self.clock:
            values["time"] = self.clock
        lines = []
        for key, word in SYSINFO_KEYS:
            if key in s["sysinfo_missing"]:
                continue
            value = values[key]
            if key in ("config_status", "quasolt_port"):
                if not value and key == "quasolt_port":
                    continue
                value = str(value)
            if key == "version":
                value = "%s %s %s" % (value, "from", s["date"])
            if value == "" or value is None:
                continue
            line = "%s %s" % (word, value)
            lines.append(line)
            if key in s["sysinfo_repeat"]:
                lines.append(line)
        text = "\r\n".join(lines) + "\r\n"
        if s["sysinfo_extra"]:
            text += s["sysinfo_extra"]
        data = text.encode("latin-1")
        if s["sysinfo_full"]:
            data = (data + b"X" * 512)[:512] if len(data) < 512 else data[:512]
        return data

    # Requests -----------------------------------------------------------------------------
    def silent(self):
        return time.monotonic() < self.silent_until

    def restart(self):
        secs = float(self.settings["silence_after_write"])
        if secs > 0:
            self.silent_until = time.monotonic() + secs

    def split_name(self, name):
        """(password, command, argument) of a remote name, or None for an unknown name."""
        for cmd in ("readconfig", "writeconfig", "writeflash", "activateimage", "time"):
            pos = name.rfind(cmd)
            if pos < 0:
                continue
            rest = name[pos + len(cmd):]
            if cmd in ("readconfig", "writeconfig") and rest == "":
                return name[:pos], cmd, ""
            if cmd in ("writeflash", "activateimage", "time") and rest.startswith("_"):
                return name[:pos], cmd, rest[1:]
        return None

    def handle_request(self, op, name, options, peer, sock_from):
        """Runs one transfer (on its own thread)."""
        s = self.settings
        if s["answer_delay"]:
            time.sleep(float(s["answer_delay"]))
        if name == "sysinfo" and op == OP_RRQ:
            Transfer(self, peer, options, sock_from).send_file(self.sysinfo())
            return
        parts = self.split_name(name)
        if parts is None or (parts[1] in ("readconfig", "activateimage", "time")) != (op == OP_RRQ):
            Transfer(self, peer, options, sock_from).error(2, "Access violation")
            return
        password, cmd, arg = parts
        if password != s["password"]:
            if cmd == "readconfig" and s["wrong_password_text"]:
                Transfer(self, peer, options, sock_from).send_file(
                    b"Access denied: readconfig needs the device password\r\n")
            else:
                Transfer(self, peer, options, sock_from).error(4, "Wrong password")
            return
        t = Transfer(self, peer, options, sock_from)
        if cmd == "readconfig":
            t.send_file(self.read_config())
        elif cmd == "activateimage":
            if t.send_file(b""):
                self.active_image = int(arg) if arg.isdigit() else -1
                self.restart()
        elif cmd == "time":
            if t.send_file(b""):
                self.clock = arg[1:] if arg.startswith("p") else ""
                self.restart()
        elif cmd == "writeconfig":
            def store_config(data):
                self.write_config(data)
                self.adopt_password(data)
            t.receive_file(store_config)
        elif cmd == "writeflash":
            def store_firmware(data):
                with open(self.firmware_path(), "wb") as f:
                    f.write(data)
                with open(os.path.join(self.state_dir, "flashmode.txt"), "w") as f:
                    f.write(arg)
                if len(data) >= 84 and data[62:65] == b"ORD":
                    self.firmware_version = data[80:84].decode("latin-1")
            t.receive_file(store_firmware)

    def adopt_password(self, data):
        """A written configuration that sets the password item changes the device password,
        as a router does; a "==" value is the stored password text of the programs."""
        item = self.settings["password_item"]
        if not item:
            return
        for raw in data.decode("latin-1").split("\n"):
            line = raw.strip()
            if "==" in line:
                name, _, value = line.partition("==")
                value = decode_password(value.strip())
            elif "=" in line:
                name, _, value = line.partition("=")
                value = value.strip()
            else:
                continue
            if name.strip() == item:
                self.settings["password"] = value

    def state(self):
        out = {"settings": self.settings, "active_image": self.active_image, "clock": self.clock,
               "firmware_version": self.firmware_version,
               "config": self.read_config().decode("latin-1")}
        fw = self.firmware_path()
        out["firmware_size"] = os.path.getsize(fw) if os.path.exists(fw) else -1
        mode = os.path.join(self.state_dir, "flashmode.txt")
        out["flash_mode"] = open(mode).read() if os.path.exists(mode) else ""
        return out


class Transfer:
    """One TFTP transfer of a device with one client."""

    def __init__(self, device, peer, options, listen_sock):
        self.dev = device
        self.peer = peer
        self.options = options
        self.log = device.sim.log
        s = device.settings
        if s["fresh_port"]:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.sock.bind((device.address, 0))
            self.own = True
        else:
            self.sock = device.sim.reply_socket(device.address)
            self.own = False
        self.local = self.sock.getsockname() if self.own else (device.address, device.sim.port)
        self.blksize = 512

    def close(self):
        if self.own:
            self.sock.close()
        else:
            self.dev.sim.release_reply_socket(self.dev.address)

    def send(self, packet, to=None, sock=None):
        sock = sock or self.sock
        to = to or self.peer
        if sock is self.dev.sim.listen:
            # The listener is bound to every address: name the device's as the source.
            info = struct.pack("=I4s4s", 0, socket.inet_aton(self.dev.address), b"\0" * 4)
            sock.sendmsg([packet], [(socket.IPPROTO_IP, IP_PKTINFO, info)], 0, to)
        else:
            sock.sendto(packet, to)
        local = self.local if sock is self.sock else sock.getsockname()
        self.log.write(dev=self.dev.address, dir="out", local=addr_text(local),
                       peer=addr_text(to), **describe(packet))

    def recv(self, timeout):
        """Next packet from anywhere to this transfer's socket, or None after timeout."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None, None
            if self.own:
                r, _, _ = select.select([self.sock], [], [], left)
                if not r:
                    return None, None
                packet, src = self.sock.recvfrom(65536)
            else:
                item = self.dev.sim.wait_reply(self.dev.address, left)
                if item is None:
                    return None, None
                packet, src = item
            self.log.write(dev=self.dev.address, dir="in", local=addr_text(self.local),
                           peer=addr_text(src), **describe(packet))
            if src != self.peer:
                self.send(error_packet(5, "Unknown transfer ID"), to=src)
                continue
            return packet, src

    def negotiate(self):
        """Sends the OACK when asked for a block size; returns the OACK or None."""
        s = self.dev.settings
        asked = None
        for k, v in self.options.items():
            if k.lower() == "blksize":
                try:
                    asked = int(v)
                except ValueError:
                    asked = None
        if asked is None or not s["oack"]:
            return None
        size = s["oack_blksize"] if s["oack_blksize"] is not None else min(asked, s["block_limit"])
        body = b""
        if s["oack_drop_blksize"]:
            body += b"tsize\0" + b"0\0"
        else:
            body += b"blksize\0" + str(size).encode() + b"\0"
        body += s["oack_tail"].encode("latin-1")
        self.blksize = int(size) if not s["oack_drop_blksize"] else 512
        if s["oack_drop_blksize"] and s["oack_tail"].lower() == "bl":
            self.blksize = min(asked, 1432)  # what a client makes of a trailing "bl"
        return struct.pack("!H", OP_OACK) + body

    def stray(self):
        """A packet from another port (and maybe address) to the client."""
        s = self.dev.settings
        src = s["foreign_address"] or self.dev.address
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as other:
            other.bind((src, 0))
            other.settimeout(1.5)
            self.send(struct.pack("!HH", OP_DATA, 999) + b"stray", sock=other)
            try:
                packet, frm = other.recvfrom(65536)
                self.log.write(dev=self.dev.address, dir="in", stray=True,
                               local=addr_text(other.getsockname()), peer=addr_text(frm),
                               **describe(packet))
            except socket.timeout:
                self.log.write(dev=self.dev.address, dir="none", stray=True, op="NOREPLY")

    def error(self, code, message):
        self.send(error_packet(code, message))
        self.close()

    def exchange(self, packet, want):
        """Sends the packet, again after each silent second, until a packet with the opcode
        want comes; that packet, or None after an ERROR or six silent seconds."""
        self.send(packet)
        silent = 0
        while True:
            reply, _ = self.recv(1.0)
            if reply is None:
                silent += 1
                if silent > 5:
                    return None
                self.send(packet)
                continue
            op = struct.unpack("!H", reply[:2])[0] if len(reply) >= 2 else 0
            if op == OP_ERROR:
                return None
            if op == want and len(reply) >= 4:
                return reply

    def send_file(self, data):
        """Serves data to a read request; True when the client acknowledged the end."""
        s = self.dev.settings
        try:
            oack = self.negotiate()
            block = 0
            if oack:
                packet, expect = oack, 0
            else:
                block = 1
                packet, expect = struct.pack("!HH", OP_DATA, 1) + data[:self.blksize], 1
            drops = int(s["drop_acks"])
            while True:
                reply = self.exchange(packet, OP_ACK)
                if reply is None:
                    return False
                got = struct.unpack("!H", reply[2:4])[0]
                if got != expect:
                    continue
                if got > 0 and drops > 0:
                    drops -= 1
                    continue
                if got and got == int(s["foreign_after_block"]):
                    self.stray()
                if expect > 0 and len(packet) - 4 < self.blksize:
                    return True
                block = expect + 1
                start = (block - 1) * self.blksize
                packet = struct.pack("!HH", OP_DATA, block & 0xFFFF) + data[start:start + self.blksize]
                expect = block & 0xFFFF
        finally:
            self.close()

    def receive_file(self, store):
        """Takes the data of a write request and hands it to store before the last ACK, so that
        a client that has the ACK (and a test that asks for the state) finds it stored; the
        bytes, or None when the transfer failed."""
        s = self.dev.settings
        try:
            oack = self.negotiate()
            packet = oack or struct.pack("!HH", OP_ACK, 0)
            data = bytearray()
            last = 0
            dup_done = False
            while True:
                reply = self.exchange(packet, OP_DATA)
                if reply is None:
                    return None
                got = struct.unpack("!H", reply[2:4])[0]
                payload = reply[4:]
                if got == ((last + 1) & 0xFFFF):
                    if got == int(s["dup_ack_block"]) and not dup_done:
                        dup_done = True
                        packet = struct.pack("!HH", OP_ACK, last)
                        continue
                    last = got
                    data += payload
                    if got == int(s["foreign_after_block"]):
                        self.stray()
                    packet = struct.pack("!HH", OP_ACK, last)
                    if s["ack_delay"]:
                        time.sleep(float(s["ack_delay"]))
                    if len(payload) < self.blksize:
                        # Silent from the moment the last block is in, as a device that
                        # restarts once it has the file: a check after the ACK finds it so.
                        self.dev.restart()
                        store(bytes(data))
                        self.send(packet)
                        return bytes(data)
                else:
                    packet = struct.pack("!HH", OP_ACK, last)
        finally:
            self.close()


class Simulator:
    def __init__(self, args):
        self.args = args
        self.port = args.port
        self.state_root = args.state
        os.makedirs(self.state_root, exist_ok=True)
        self.log = Log(args.log)
        self.devices = {}
        self.initial = {}
        self.startup = []  # addresses of the devices named on the command line
        self.lock = threading.Lock()
        # Listening socket: every address, every simulated device, broadcasts too.
        self.listen = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listen.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        self.listen.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        self.listen.bind((args.bind, self.port))
        self.control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.control.bind(("127.0.0.1", args.control_port))
        # Devices that answer from the listening port: replies come back to the listener and
        # are handed to the running transfer through these queues.
        self.reply_queues = {}
        self.reply_cond = threading.Condition()
        # Running transfers; "sync" answers once none runs, so the log is complete.
        self.active = 0
        self.active_cond = threading.Condition()

    def start(self, target, *args):
        with self.active_cond:
            self.active += 1

        def run():
            try:
                target(*args)
            finally:
                with self.active_cond:
                    self.active -= 1
                    self.active_cond.notify_all()
        threading.Thread(target=run, daemon=True).start()

    def sync(self, src):
        end = time.monotonic() + 5.0
        with self.active_cond:
            while self.active and time.monotonic() < end:
                self.active_cond.wait(0.05)
        self.control.sendto(json.dumps({"ok": True, "active": self.active}).encode(), src)

    def add_device(self, address, settings):
        with self.lock:
            self.devices[address] = Device(self, address, settings)
            if address not in self.initial:
                self.initial[address] = dict(settings)

    def reply_socket(self, address):
        with self.reply_cond:
            self.reply_queues.setdefault(address, [])
        return self.listen

    def release_reply_socket(self, address):
        with self.reply_cond:
            self.reply_queues.pop(address, None)

    def wait_reply(self, address, timeout):
        end = time.monotonic() + timeout
        with self.reply_cond:
            while True:
                q = self.reply_queues.get(address)
                if q:
                    return q.pop(0)
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.reply_cond.wait(left)

    def targets(self, dest):
        """Devices that a datagram to dest reaches."""
        with self.lock:
            devs = list(self.devices.values())
        if dest == "255.255.255.255":
            return [d for d in devs if d.settings["broadcast"]], True
        hit = [d for d in devs if d.address == dest or d.settings["requery_address"] == dest]
        if hit:
            return hit, False
        out = []
        dst = struct.unpack("!I", socket.inet_aton(dest))[0]
        for d in devs:
            mask = struct.unpack("!I", socket.inet_aton(d.settings["ip_netmask"] or "255.255.255.0"))[0]
            own = struct.unpack("!I", socket.inet_aton(d.address))[0]
            if dst == (own | (~mask & 0xFFFFFFFF)) and d.settings["broadcast"]:
                out.append(d)
        return out, True

    def on_datagram(self, packet, src, dest):
        devs, broadcast = self.targets(dest)
        if not devs:
            self.log.write(dev="", dir="in", local="%s:%d" % (dest, self.port), peer=addr_text(src),
                           unrouted=True, **describe(packet))
            return
        # A reply to a transfer that answers from the listening port.
        if not broadcast and len(devs) == 1:
            with self.reply_cond:
                q = self.reply_queues.get(devs[0].address)
                if q is not None and len(packet) >= 2 and \
                        struct.unpack("!H", packet[:2])[0] not in (OP_RRQ, OP_WRQ):
                    q.append((packet, src))
                    self.reply_cond.notify_all()
                    return
        for dev in devs:
            fields = describe(packet)
            self.log.write(dev=dev.address, dir="in", local="%s:%d" % (dest, self.port),
                           peer=addr_text(src), broadcast=broadcast, **fields)
            if dev.silent():
                continue
            op = struct.unpack("!H", packet[:2])[0] if len(packet) >= 2 else 0
            if op not in (OP_RRQ, OP_WRQ):
                continue
            if dev.ignored < int(dev.settings["ignore_requests"]):
                dev.ignored += 1
                continue
            parts = packet[2:].split(b"\0")
            name = parts[0].decode("latin-1") if parts else ""
            opts = {}
            rest = parts[2:]
            for i in range(0, len(rest) - 1, 2):
                opts[rest[i].decode("latin-1")] = rest[i + 1].decode("latin-1")
            if broadcast or dev.settings["requery_address"] == dest:
                self.start(self.answer_search, dev, src, dest, packet)
                continue
            self.start(dev.handle_request, op, name, opts, src, self.listen)

    def answer_search(self, dev, src, dest, packet):
        """Answers a search request: DATA 1 with the information text, then waits for ACK."""
        name = packet[2:].split(b"\0")[0]
        if name != b"sysinfo":
            return
        requery = dev.settings["requery_address"] == dest
        source = dest if requery else dev.address
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            # Bound to every address: the client answers a broadcast answer at the broadcast
            # address; the source of what it sends is the device's own.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
            s.bind(("0.0.0.0", 0))
            data = dev.sysinfo(requery=requery, for_broadcast=True)
            reply = struct.pack("!HH", OP_DATA, 1) + data[:512]
            info = struct.pack("=I4s4s", 0, socket.inet_aton(source), b"\0" * 4)
            s.sendmsg([reply], [(socket.IPPROTO_IP, IP_PKTINFO, info)], 0, src)
            local = "%s:%d" % (source, s.getsockname()[1])
            self.log.write(dev=dev.address, dir="out", local=local, peer=addr_text(src),
                           search=True, **describe(reply))
            s.settimeout(1.0)
            try:
                answer, frm = s.recvfrom(65536)
                self.log.write(dev=dev.address, dir="in", local=local, peer=addr_text(frm),
                               search=True, **describe(answer))
            except socket.timeout:
                pass

    def on_control(self, packet, src):
        try:
            req = json.loads(packet.decode("utf-8"))
            op = req.pop("op")
            answer = {"ok": True}
            if op == "set":
                dev = self.devices[req.pop("dev", self.args.addr)]
                dev.settings.update(req)
                if "config_text" in req:
                    dev.write_config(req["config_text"].encode("latin-1"))
                if "ignore_requests" in req:
                    dev.ignored = 0
            elif op == "add":
                address = req.pop("dev")
                profile = req.pop("profile", "")
                settings = profile_settings(profile, address, req.pop("name", "")) if profile else {}
                settings.update(req)
                self.add_device(address, settings)
            elif op == "reset":
                # The devices of the command line come back as they started; added ones go.
                with self.lock:
                    self.devices.clear()
                    self.initial = {a: self.initial[a] for a in self.startup if a in self.initial}
                for address in self.startup:
                    self.add_device(address, self.initial[address])
                self.log.truncate()
            elif op == "state":
                answer["state"] = self.devices[req.get("dev", self.args.addr)].state()
            elif op == "sync":
                threading.Thread(target=self.sync, args=(src,), daemon=True).start()
                return True
            elif op == "quit":
                self.control.sendto(json.dumps(answer).encode(), src)
                return False
            else:
                answer = {"ok": False, "error": "unknown op"}
        except Exception as e:  # a bad request is answered, never fatal
            answer = {"ok": False, "error": repr(e)}
        self.control.sendto(json.dumps(answer).encode(), src)
        return True

    def run(self):
        end = time.monotonic() + self.args.run_time
        while time.monotonic() < end:
            r, _, _ = select.select([self.listen, self.control], [], [], 0.5)
            # Datagrams before control requests: a request sent after a packet sees it logged.
            if self.listen in r:
                packet, anc, _, src = self.listen.recvmsg(65536, socket.CMSG_SPACE(12))
                dest = self.args.addr
                for level, kind, value in anc:
                    if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(value) >= 12:
                        dest = socket.inet_ntoa(value[8:12])
                self.on_datagram(packet, src, dest)
                continue
            if self.control in r:
                packet, src = self.control.recvfrom(65536)
                if not self.on_control(packet, src):
                    return


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--addr", default="127.0.0.2", help="address of the first device")
    p.add_argument("--bind", default="0.0.0.0", help="address the listening socket binds")
    p.add_argument("--port", type=int, default=6969)
    p.add_argument("--control-port", type=int, default=6970)
    p.add_argument("--state", default="devsim-state")
    p.add_argument("--log", default="")
    p.add_argument("--run-time", type=float, default=300.0, help="seconds until the simulator ends")
    p.add_argument("--set", action="append", default=[], metavar="KEY=JSON",
                   help="setting of the first device, e.g. oack=false")
    p.add_argument("--ready", default="", help="file written once the sockets are open")
    p.add_argument("--profile", default="", choices=[""] + sorted(PROFILES),
                   help="device profile of the first device (profiles.py)")
    p.add_argument("--device", action="append", default=[], metavar="ADDR,PROFILE[,NAME]",
                   help="a further device with a profile and optionally its own name")
    args = p.parse_args()
    settings = profile_settings(args.profile, args.addr) if args.profile else {}
    for item in args.set:
        key, _, value = item.partition("=")
        try:
            settings[key] = json.loads(value)
        except ValueError:
            settings[key] = value
    sim = Simulator(args)
    sim.add_device(args.addr, settings)
    sim.startup.append(args.addr)
    for entry in args.device:
        parts = entry.split(",")
        if len(parts) < 2:
            p.error("--device needs ADDR,PROFILE[,NAME]: %r" % entry)
        sim.add_device(parts[0], profile_settings(parts[1], parts[0], ",".join(parts[2:])))
        sim.startup.append(parts[0])
    if args.ready:
        with open(args.ready, "w") as f:
            f.write("%d\n" % os.getpid())
    try:
        sim.run()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
