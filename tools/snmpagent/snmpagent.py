#!/usr/bin/env python3
"""A scriptable SNMPv1 agent for the engine's tests and benchmark.

It serves one or more loopback addresses on UDP port 161 and answers GetRequest,
GetNextRequest and SetRequest messages. Per address, a test scripts what net-snmp's snmpd
cannot: answer delays, dropped requests, tooBig and error-index answers, forged answers
(wrong request id, wrong source port), traps; and it records every request with its arrival
time, request id and names.

Control: plain text commands in UDP datagrams to the control address, one reply each.
  reset ADDR                       forget the script, values and log of ADDR ("*" = all)
  set ADDR key=value ...           script ADDR (see Script)
  value ADDR OID TYPE VALUE        serve a value (TYPE: int str counter gauge ticks ip oid null)
  log ADDR [FROM]                  "count N" then "i t rid pdu n name,name,..." lines
  trap FROM[,AGENT] TOHOST TOPORT GENERIC SPECIFIC [OID TYPE VALUE]...
                                   send a v1 trap from FROM (AGENT: the agent-address field)
  raw FROM FROMPORT TOHOST TOPORT HEX                            send octets (FROMPORT 0: any)
  profile ADDR NAME [ROWS]         serve a simulated device's tables (see Profiles)
  ping                             "pong"
  quit                             end the agent
Script keys of "set": delay=S (every answer), delays=S,S,... (the next answers), drop=N
(requests dropped; -1 all), answers=N (answer N requests, then drop all), toobig=N (tooBig when a
request has more than N names; 0 always), toobigempty=1 (tooBig without bindings),
error=STATUS,INDEX,TIMES (TIMES -1: always), readonly=OID (a set gives readOnly), spoof=1 (a
forged answer with another request id and one from another port before each answer),
community=TEXT (answer only it), log=0/1, loop=1 (a GetNext answers the name it was asked, a
looping agent). Unscripted names answer INTEGER of their last arc, or noSuchName in a profile.

Profiles: "olvarn" gives an address the objects of the project's simulated Olvarn devices
(kestro/app/data/kestolvarn.dsc): the system group with sysDescr "Olvarn RT 1202" (or "Olvarn
RT 1604 VPN" for an address ending in an odd number), ifNumber and a three-row ifTable, the
monitor registration 1.3.6.1.4.1.47110.1.1.0 (writable), the display lines
1.3.6.1.4.1.47110.2.N.0, the accounting table 1.3.6.1.4.1.47110.3.1.1.C.R (ROWS rows, default
4) with its reset 1.3.6.1.4.1.47110.3.2.0 (a set empties the table), and the VPN connection
table 1.3.6.1.4.1.47110.4.1.1.C.R.
The agent ends by itself after --lifetime seconds.
"""

import argparse
import bisect
import heapq
import select
import socket
import sys
import time

# ------------------------------------------------------------------------------------------
# BER


def ber_length(n):
    if n < 127:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 + len(b)]) + b


def tlv(tag, contents):
    return bytes([tag]) + ber_length(len(contents)) + contents


def ber_int(v, tag=0x02, signed=True):
    v &= 0xFFFFFFFF
    if signed and v >= 0x80000000:
        v -= 1 << 32
    if signed:
        n = 1
        while not -(1 << (8 * n - 1)) <= v < (1 << (8 * n - 1)):
            n += 1
        return tlv(tag, v.to_bytes(n, "big", signed=True))
    n = max(1, (v.bit_length() + 8) // 8)  # a leading zero keeps bit 7 clear
    return tlv(tag, v.to_bytes(n, "big"))


def oid_octets(text):
    arcs = [int(a) for a in text.split(".") if a != ""]
    if len(arcs) < 2:
        arcs = arcs + [0] * (2 - len(arcs))
    subs = [arcs[0] * 40 + arcs[1]] + arcs[2:]
    out = b""
    for v in subs:
        groups = [v & 0x7F]
        v >>= 7
        while v:
            groups.insert(0, (v & 0x7F) | 0x80)
            v >>= 7
        out += bytes(groups)
    return out


def oid_text(octets):
    subs, v = [], 0
    for b in octets:
        v = (v << 7) | (b & 0x7F)
        if not b & 0x80:
            subs.append(v)
            v = 0
    if not subs:
        return ""
    first = subs[0]
    x = 0 if first < 40 else 1 if first < 80 else 2
    return ".".join(str(a) for a in [x, first - 40 * x] + subs[1:])


def parse_tlv(data, pos):
    """Returns (tag, contents, next position); raises ValueError on malformed input."""
    if pos + 2 > len(data):
        raise ValueError("short")
    tag = data[pos]
    n = data[pos + 1]
    pos += 2
    if n & 0x80:
        k = n & 0x7F
        if k == 0 or k > 4 or pos + k > len(data):
            raise ValueError("length")
        n = int.from_bytes(data[pos:pos + k], "big")
        pos += k
    if pos + n > len(data):
        raise ValueError("long")
    return tag, data[pos:pos + n], pos + n


def parse_int(contents):
    return int.from_bytes(contents, "big", signed=True) if contents else 0


def encode_value(kind, value):
    if kind == "int":
        return ber_int(int(value, 0))
    if kind in ("counter", "gauge", "ticks"):
        return ber_int(int(value, 0), {"counter": 0x41, "gauge": 0x42, "ticks": 0x43}[kind],
                       signed=False)
    if kind == "str":
        return tlv(0x04, value.encode("latin-1"))
    if kind == "ip":
        return tlv(0x40, bytes(int(p) for p in value.split(".")))
    if kind == "oid":
        return tlv(0x06, oid_octets(value))
    if kind == "hex":
        return bytes.fromhex(value)
    return b"\x05\x00"


def decode_request(data):
    tag, msg, _ = parse_tlv(data, 0)
    if tag != 0x30:
        raise ValueError("message")
    t, c, p = parse_tlv(msg, 0)
    if t != 0x02 or parse_int(c) != 0:
        raise ValueError("version")
    t, community, p = parse_tlv(msg, p)
    pdu_tag, pdu, _ = parse_tlv(msg, p)
    t, c, p = parse_tlv(pdu, 0)
    rid = int.from_bytes(c, "big", signed=True) & 0xFFFFFFFF
    _, _, p = parse_tlv(pdu, p)
    _, _, p = parse_tlv(pdu, p)
    _, vbl, _ = parse_tlv(pdu, p)
    binds, q = [], 0
    while q < len(vbl):
        _, vb, q = parse_tlv(vbl, q)
        _, name, r = parse_tlv(vb, 0)
        value = vb[r:]
        binds.append((oid_text(name), value))
    return community, pdu_tag, rid, binds


def response(community, rid, status, index, binds, rid_override=None):
    vbl = b"".join(tlv(0x30, tlv(0x06, oid_octets(n)) + v) for n, v in binds)
    rid = rid if rid_override is None else rid_override
    pdu = tlv(0xA2, ber_int(rid) + ber_int(status) + ber_int(index) + tlv(0x30, vbl))
    return tlv(0x30, ber_int(0) + tlv(0x04, community) + pdu)


def trap_message(community, enterprise, agent, generic, specific, stamp, binds):
    vbl = b"".join(tlv(0x30, tlv(0x06, oid_octets(n)) + v) for n, v in binds)
    pdu = tlv(0xA4, tlv(0x06, oid_octets(enterprise)) + tlv(0x40, socket.inet_aton(agent)) +
              ber_int(generic) + ber_int(specific) + ber_int(stamp, 0x43, signed=False) +
              tlv(0x30, vbl))
    return tlv(0x30, ber_int(0) + tlv(0x04, community) + pdu)


# ------------------------------------------------------------------------------------------
# Agent


class Script:
    def __init__(self):
        self.delay = 0.0        # seconds before each answer
        self.delays = []        # per-request delays taken first (then delay)
        self.drop = 0           # requests to drop (after the answered ones); -1 drops all
        self.toobig = -1        # tooBig when a request has more names than this; -1 never
        self.toobigempty = 0    # tooBig answers carry no bindings
        self.error = None       # (status, index, times); times -1 = always
        self.readonly = set()   # names whose set gives readOnly (4)
        self.spoof = 0          # forge a wrong-id and a wrong-port answer before each answer
        self.community = None   # only this community is answered
        self.answers = -1       # answer only this many requests, drop the rest; -1 all
        self.log = 0            # keep a log of requests (default on, see reset)
        self.values = {}
        self.entries = []
        self.loop = 0           # GetNext answers its own name
        self.strict = 0         # unknown names answer noSuchName (as a real agent does)
        self.resets = {}        # set of this name removes every value under the prefix
        self.sorted = None      # the names in order, rebuilt after a change


class Agent:
    def __init__(self, addresses, control, lifetime, log=True):
        self.start = time.monotonic()
        self.lifetime = lifetime
        self.sockets = {}
        for a in addresses:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
            s.bind((a, 161))
            self.sockets[a] = s
        host, port = control.rsplit(":", 1)
        self.control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.control.bind((host, int(port)))
        self.pending = []  # (time, seq, socket, data, destination)
        self.seq = 0
        self.running = True
        self.cache = {}
        self.log_default = 1 if log else 0
        self.scripts = {a: self.fresh() for a in addresses}

    def fresh(self):
        s = Script()
        s.log = self.log_default
        return s

    def now(self):
        return time.monotonic() - self.start

    def later(self, delay, sock, data, dest):
        self.seq += 1
        heapq.heappush(self.pending, (time.monotonic() + delay, self.seq, sock, data, dest))

    def plain(self, sc):
        return (not sc.log and not sc.delay and not sc.delays and not sc.drop and
                sc.toobig < 0 and sc.error is None and not sc.spoof and sc.community is None and
                sc.answers < 0 and not sc.strict)

    def answer_fast(self, addr, data, sender):
        """GetRequests of an unscripted address: the answer's bindings are cached per request
        binding list, so that the benchmark's hundreds of devices cost little."""
        _, msg, _ = parse_tlv(data, 0)
        _, _, p = parse_tlv(msg, 0)
        _, community, p = parse_tlv(msg, p)
        pdu_tag, pdu, _ = parse_tlv(msg, p)
        if pdu_tag != 0xA0:
            return False
        _, rid, q = parse_tlv(pdu, 0)
        _, _, q = parse_tlv(pdu, q)
        _, _, q = parse_tlv(pdu, q)
        key = (addr, bytes(pdu[q:]))
        vbl = self.cache.get(key)
        if vbl is None:
            _, _, _, binds = decode_request(data)
            sc = self.scripts[addr]
            out = [(n, sc.values.get(n) or ber_int(int(n.rsplit(".", 1)[-1] or "0")))
                   for n, _ in binds]
            vbl = tlv(0x30, b"".join(tlv(0x30, tlv(0x06, oid_octets(n)) + v) for n, v in out))
            self.cache[key] = vbl
        body = tlv(0x02, rid) + b"\x02\x01\x00\x02\x01\x00" + vbl
        reply = tlv(0x30, b"\x02\x01\x00" + tlv(0x04, community) + tlv(0xA2, body))
        self.sockets[addr].sendto(reply, sender)
        return True

    def answer(self, addr, data, sender):
        sc = self.scripts[addr]
        if self.plain(sc):
            try:
                if self.answer_fast(addr, data, sender):
                    return
            except (ValueError, IndexError, OSError):
                return
        try:
            community, pdu_tag, rid, binds = decode_request(data)
        except (ValueError, IndexError):
            return
        if sc.log:
            names = ",".join(n for n, _ in binds)
            sc.entries.append("%.4f %d %d %d %s" % (self.now(), rid, pdu_tag & 0x1F, len(binds),
                                                    names))
        if sc.community is not None and community.decode("latin-1") != sc.community:
            return
        if sc.answers == 0:
            return
        if sc.answers > 0:
            sc.answers -= 1
        if sc.drop:
            if sc.drop > 0:
                sc.drop -= 1
            return
        status = index = 0
        out = []
        if sc.toobig >= 0 and len(binds) > sc.toobig:
            status = 1
            out = [] if sc.toobigempty else [(n, b"\x05\x00") for n, _ in binds]
        elif sc.error is not None:
            status, index, times = sc.error
            if times > 0:
                times -= 1
                sc.error = (status, index, times) if times else None
            out = [(n, b"\x05\x00") for n, _ in binds]
        else:
            for i, (n, v) in enumerate(binds):
                if pdu_tag == 0xA3:
                    if n in sc.readonly:
                        status, index = 4, i + 1
                        break
                    if n in sc.resets:
                        prefix = sc.resets[n] + "."
                        for k in [k for k in sc.values if k.startswith(prefix)]:
                            del sc.values[k]
                    sc.values[n] = v
                    sc.sorted = None
                    out.append((n, v))
                elif pdu_tag == 0xA1:
                    if sc.loop:
                        out.append((n, sc.values.get(n, ber_int(0))))
                        continue
                    if sc.sorted is None:
                        sc.sorted = sorted((oid_key(k), k) for k in sc.values)
                    at = bisect.bisect_right(sc.sorted, (oid_key(n), "\uffff"))
                    if at >= len(sc.sorted):
                        status, index = 2, i + 1
                        break
                    name = sc.sorted[at][1]
                    out.append((name, sc.values[name]))
                else:
                    if n in sc.values:
                        out.append((n, sc.values[n]))
                    elif sc.strict:
                        status, index = 2, i + 1
                        break
                    else:
                        out.append((n, ber_int(int(n.rsplit(".", 1)[-1] or "0"))))
            if status:
                out = [(n, v) for n, v in binds]
        delay = sc.delays.pop(0) if sc.delays else sc.delay
        sock = self.sockets[addr]
        if sc.spoof:
            forged = [(n, encode_value("str", "spoof")) for n, _ in binds]
            self.later(delay / 2, sock, response(community, rid, 0, 0, forged, rid + 1000),
                       sender)
            other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            other.bind((addr, 0))
            self.later(delay / 2, other, response(community, rid, 0, 0, forged), sender)
        self.later(delay, sock, response(community, rid, status, index, out), sender)

    def command(self, text):
        words = text.split()
        if not words:
            return "error empty"
        cmd, args = words[0], words[1:]
        if cmd == "ping":
            return "pong"
        if cmd == "quit":
            self.running = False
            return "bye"
        if cmd == "reset":
            for a in list(self.scripts) if args[0] == "*" else [args[0]]:
                self.scripts[a] = self.fresh()
            self.cache.clear()
            return "ok"
        if cmd == "set":
            sc = self.scripts[args[0]]
            for kv in args[1:]:
                k, v = kv.split("=", 1)
                if k == "delay":
                    sc.delay = float(v)
                elif k == "delays":
                    sc.delays = [float(x) for x in v.split(",") if x]
                elif k == "error":
                    st, ix, times = (int(x) for x in v.split(","))
                    sc.error = (st, ix, times)
                elif k == "readonly":
                    sc.readonly.add(v)
                elif k == "community":
                    sc.community = v
                elif k in ("drop", "toobig", "toobigempty", "spoof", "log", "answers", "loop"):
                    setattr(sc, k, int(v))
                else:
                    return "error key " + k
            return "ok"
        if cmd == "value":
            addr, oid, kind = args[0], args[1], args[2]
            value = " ".join(args[3:])
            self.scripts[addr].values[oid] = encode_value(kind, value)
            self.scripts[addr].sorted = None
            return "ok"
        if cmd == "profile":
            rows = int(args[2]) if len(args) > 2 else 4
            load_profile(self.scripts[args[0]], args[0], args[1], rows)
            self.cache.clear()
            return "ok"
        if cmd == "log":
            entries = self.scripts[args[0]].entries
            first = int(args[1]) if len(args) > 1 else 0
            lines, size = [], 0
            for i in range(first, len(entries)):
                line = "%d %s" % (i, entries[i])
                if size + len(line) > 60000:
                    break
                lines.append(line)
                size += len(line) + 1
            return "\n".join(["count %d" % len(entries)] + lines)
        if cmd == "trap":
            src, host, port, generic, specific = args[:5]
            src, _, field = src.partition(",")  # SRC,AGENT: a forged agent-address field
            rest = args[5:]
            binds = [(rest[i], encode_value(rest[i + 1], rest[i + 2]))
                     for i in range(0, len(rest) - 2, 3)]
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((src, 0))
            s.sendto(trap_message(b"public", "1.3.6.1.4.1.99", field or src, int(generic),
                                  int(specific), int(self.now() * 100), binds),
                     (host, int(port)))
            s.close()
            return "ok"
        if cmd == "raw":
            src, sport, host, port, hexdata = args[:5]
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            if int(sport) == 161 and src in self.sockets:
                s = self.sockets[src]
            else:
                s.bind((src, int(sport)))
            s.sendto(bytes.fromhex(hexdata), (host, int(port)))
            return "ok"
        return "error command " + cmd

    def run(self):
        end = self.start + self.lifetime
        reverse = {s: a for a, s in self.sockets.items()}
        watched = list(self.sockets.values()) + [self.control]
        while self.running and time.monotonic() < end:
            timeout = 0.05
            if self.pending:
                timeout = max(0.0, min(timeout, self.pending[0][0] - time.monotonic()))
            readable, _, _ = select.select(watched, [], [], timeout)
            for s in readable:
                try:
                    data, sender = s.recvfrom(65536)
                except OSError:
                    continue
                if s is self.control:
                    try:
                        reply = self.command(data.decode("latin-1"))
                    except (ValueError, IndexError, KeyError, OSError) as e:
                        reply = "error %s" % e
                    self.control.sendto(reply.encode("latin-1"), sender)
                else:
                    self.answer(reverse[s], data, sender)
            now = time.monotonic()
            while self.pending and self.pending[0][0] <= now:
                _, _, sock, data, dest = heapq.heappop(self.pending)
                try:
                    sock.sendto(data, dest)
                except OSError:
                    pass
                if sock not in reverse:
                    sock.close()


def oid_key(text):
    return [int(a) for a in text.split(".") if a]


OLVARN = "1.3.6.1.4.1.47110"


def load_profile(sc, addr, name, rows):
    """The objects of a simulated Olvarn device (see Profiles)."""
    if name != "olvarn":
        raise ValueError("unknown profile " + name)
    vpn = int(addr.rsplit(".", 1)[1]) % 2 == 1
    v = sc.values
    sc.strict = 1
    sysd = "Olvarn RT 1604 VPN" if vpn else "Olvarn RT 1202"
    v["1.3.6.1.2.1.1.1.0"] = encode_value("str", sysd)
    v["1.3.6.1.2.1.1.3.0"] = encode_value("ticks", "9006100")
    v["1.3.6.1.2.1.1.4.0"] = encode_value("str", "admin@example.test")
    v["1.3.6.1.2.1.1.5.0"] = encode_value("str", "sim-" + addr.rsplit(".", 1)[1])
    v["1.3.6.1.2.1.1.6.0"] = encode_value("str", "Lab")
    ifaces = [("LAN", 6, 1), ("WAN", 23, 1), ("ISDN", 20, 2)]
    v["1.3.6.1.2.1.2.1.0"] = encode_value("int", str(len(ifaces)))
    for i, (descr, kind, status) in enumerate(ifaces, 1):
        e = "1.3.6.1.2.1.2.2.1"
        v["%s.1.%d" % (e, i)] = encode_value("int", str(i))
        v["%s.2.%d" % (e, i)] = encode_value("str", descr)
        v["%s.3.%d" % (e, i)] = encode_value("int", str(kind))
        v["%s.8.%d" % (e, i)] = encode_value("int", str(status))
        v["%s.10.%d" % (e, i)] = encode_value("counter", str(1000 * i))
        v["%s.16.%d" % (e, i)] = encode_value("counter", str(700 * i))
    v[OLVARN + ".1.1.0"] = encode_value("int", "0")
    lines = ["WAN: connected", "ISDN B1: idle", "ISDN B2: idle", "VPN: 1 tunnel"]
    v[OLVARN + ".2.1.0"] = encode_value("str", sysd)
    for i, text in enumerate(lines, 2):
        v["%s.2.%d.0" % (OLVARN, i)] = encode_value("str", text)
    acct = OLVARN + ".3.1.1"
    users = ["LANUSER-pc12", "", "alice", "LANUSER-pc7"]
    for r in range(1, rows + 1):
        user = users[(r - 1) % len(users)] + ("" if r <= len(users) else str(r))
        station = "000000%06d" % r if r % 4 == 2 else "00A057%06X" % r
        cols = {1: ("str", user), 2: ("str", station), 3: ("str", "" if r % 3 == 0 else "HQ%d" % (r % 7)),
                4: ("int", str([1, 4, 5, 7, 8, 3][r % 6])), 5: ("gauge", str((r * 7919) % 3000000)),
                6: ("gauge", str((r * 104729) % 2000000)), 7: ("int", "0"),
                8: ("gauge", str((r * 611) % 400000)), 9: ("gauge", str(r % 50 + 1))}
        for c, (kind, value) in cols.items():
            v["%s.%d.%d" % (acct, c, r)] = encode_value(kind, value)
    v[OLVARN + ".3.2.0"] = encode_value("str", "")
    sc.resets[OLVARN + ".3.2.0"] = acct
    if vpn:
        tunnels = [("HQ", "connected", 7, 1, 300), ("Branch", "dialing", 4, 0, 60),
                   ("Backup", "idle", 8, 0, 0)]
        e = OLVARN + ".4.1.1"
        for r, (tname, conn, state, flag, hold) in enumerate(tunnels, 1):
            cols = {1: ("str", tname), 2: ("str", "ISDN" if r == 2 else "WAN"),
                    3: ("str", "192.0.2.%d" % r), 4: ("str", "3DES"), 5: ("int", "168"),
                    6: ("str", "SHA1"), 7: ("int", "160"), 8: ("str", "HMAC-MD5"), 9: ("int", "128"),
                    10: ("int", "0"), 11: ("int", str(state)), 12: ("int", str(flag)),
                    13: ("int", str(hold))}
            for c, (kind, value) in cols.items():
                v["%s.%d.%d" % (e, c, r)] = encode_value(kind, value)
    sc.sorted = None


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--address", action="append", default=[],
                   help="loopback address to serve on port 161 (repeatable)")
    p.add_argument("--range", help="FIRST-LAST: serve 127.0.0.FIRST to 127.0.0.LAST")
    p.add_argument("--control", default="127.0.0.1:16100", help="control HOST:PORT")
    p.add_argument("--lifetime", type=float, default=600, help="seconds before the agent ends")
    p.add_argument("--profile", help="serve every address as this simulated device (olvarn)")
    p.add_argument("--rows", type=int, default=4, help="accounting rows of the profile")
    p.add_argument("--nolog", action="store_true",
                   help="keep no request log (unscripted addresses then answer from a cache)")
    a = p.parse_args()
    addresses = list(a.address)
    if a.range:
        first, last = (int(x) for x in a.range.split("-"))
        addresses += ["127.0.0.%d" % i for i in range(first, last + 1)]
    for addr in addresses:
        if not addr.startswith("127."):
            sys.exit("loopback addresses only: " + addr)
    agent = Agent(addresses, a.control, a.lifetime, not a.nolog)
    if a.profile:
        for addr in addresses:
            load_profile(agent.scripts[addr], addr, a.profile, a.rows)
    agent.run()


if __name__ == "__main__":
    main()
