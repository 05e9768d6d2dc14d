#!/usr/bin/env python3
"""A scripted wagon server for the tests: Debian's python3-protobuf with
modules generated from the project's schema files (their folder on
PYTHONPATH) and its own framing with zlib.crc32 and struct; no code shared
with the client library.

  wagon_server_peer.py HOST   listens on HOST with a free UDP and a free
                              TCP port

Output, one line each:
  READY UDP_PORT TCP_PORT      once, when both sockets listen
  REQ GROUP MEMBER SEQ HEX     per request received (a record of a frame on
                               UDP or TCP): its group and member names (the
                               field names of the envelope, "keep_alive" for
                               a keep-alive), sequence number and bytes
  EVENT TEXT                   "tcp-connected", "tcp-closed", "bad-frame",
                               "scan:FIRST:LAST:COUNT" per scan request (its
                               first and last address and their number)

Script, one command per line on standard input:
  answer MEMBER MODE [OPTION...]  how to answer requests of MEMBER from now on
  next MEMBER MODE [OPTION...]    the same for the next request only (queued)
      MODE  confirm | reject | grouprej GROUP | silent
            (the discovery and server commands also: empty | wrong, and the
            option results=...: see command_reply)
      OPTION name=TEXT (client name in the reply), reason=N, late=MS (answer
             after MS), via=tcp (answer on the TCP link)
      GROUP global | client | client_playback | client_wagon | playback_wagon
  status KEY=VALUE...   the server status replied: status=N version=TEXT
                        installation=TEXT messages=N wagons=1,2 estops=a,b
  wagonstatus ID KEY=VALUE...  the status confirmed to wagon_status_req of
                        wagon ID (once "answer wagon_status_req confirm"):
                        status=N x= y= phi= (numbers or nan) battery=V
                        owner=CLIENT playback=NAME
  send VIA [badcrc] [split=N] FRAMES  writes frames of hex records: records
                        of one frame are separated by "," and frames by "+";
                        on UDP each frame is one datagram, on TCP all go in
                        one write, or two writes split at byte N with a
                        pause between
  other RECORDS         one frame from another UDP port of HOST
  alien ADDRESS RECORDS one frame from a UDP socket on ADDRESS
  closetcp              closes the TCP link (the listener stays)
  echo TEXT             writes "ECHO TEXT" (the script is read in order)
"""
import heapq
import itertools
import os
import select
import socket
import struct
import sys
import time
import zlib

import ClientServerMessages_pb2 as envelopes

DEFAULT_MODES = {
    "register_client_req": ["confirm"],
    "unregister_client_req": ["confirm"],
    "server_status_req": ["confirm"],
}

GROUP_REJECTIONS = {
    "global": ("global_response", "global_request_rej"),
    "client": ("client_response", "client_request_rej"),
    "client_playback": ("client_playback_response", "client_playback__request_rej"),
    "client_wagon": ("client_wagon_response", "client_wagon_request_rej"),
    "playback_wagon": ("playback_wagon_response", "playback_wagon_request_rej"),
}

# The replies of the discovery and server commands: the response group,
# the confirmation and the rejection member (None: the server has none).
COMMAND_REPLIES = {
    "scan_for_controllers_req": ("client_response", "scan_for_controllers_cnf", "scan_for_controllers_rej"),
    "bind_id_to_controller_req": ("client_response", "bind_id_to_controller_cnf", "bind_id_to_controller_rej"),
    "setup_server_for_client_req": (
        "client_response",
        "setup_server_for_client_cnf",
        "setup_server_for_client_rej",
    ),
    "server_restart_req": ("client_response", "server_restart_response", None),
    "system_estop_req": ("global_response", "system_estop_cnf", "system_estop_rej"),
    "system_reset_req": ("client_response", "system_reset_cnf", "system_reset_rej"),
}


def frame(records, delta=0):
    body = b"".join(struct.pack(">I", len(r)) + r for r in records)
    return body + struct.pack(">I", (zlib.crc32(body) + delta) & 0xFFFFFFFF)


def records_of(text):
    return [bytes.fromhex(part) for part in text.split(",")] if text else [b""]


def decode(data):
    """Records of one frame whose checksum is its last four bytes, or None."""
    if len(data) < 8 or zlib.crc32(data[:-4]) != struct.unpack(">I", data[-4:])[0]:
        return None
    out, position, end = [], 0, len(data) - 4
    while position + 4 <= end:
        (length,) = struct.unpack(">I", data[position : position + 4])
        if position + 4 + length > end:
            return None
        out.append(data[position + 4 : position + 4 + length])
        position += 4 + length
    return out


class Peer:
    def __init__(self, host):
        self.host = host
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind((host, 0))
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, 0))
        self.listener.listen(4)
        self.tcp = None
        self.client = None
        self.modes = dict(DEFAULT_MODES)
        self.once = {}
        self.timers = []
        self.counter = itertools.count()
        self.status_values = {}
        self.wagon_status = {}
        self.stdin_buffer = b""

    def out(self, line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    # Answers.

    def options(self, words):
        result = {}
        for word in words:
            key, _, value = word.partition("=")
            result[key] = value
        return result

    def build_status(self, reply):
        values = self.status_values
        reply.status = int(values.get("status", "1"))
        reply.version = values.get("version", "")
        reply.installation = values.get("installation", "")
        reply.nr_of_messages = int(values.get("messages", "0"))
        if values.get("wagons"):
            reply.available_wagons.extend(int(w) for w in values["wagons"].split(","))
        if values.get("estops"):
            reply.triggered_estop.extend(values["estops"].split(","))

    def build_wagon_status(self, reply, wagon_id):
        values = self.wagon_status.get(wagon_id, {})
        reply.status = int(values.get("status", "1"))
        for key in ("x", "y", "phi"):
            getattr(reply.actual_position, key).value = float(values.get(key, "0"))
        reply.battery_voltage = float(values.get("battery", "0"))
        if "owner" in values or "playback" in values:
            reply.current_owner.client_name = values.get("owner", "")
            reply.current_owner.playback_name = values.get("playback", "")

    def answer(self, member, request):
        queued = self.once.get(member)
        if queued:
            mode = queued.pop(0)
        else:
            mode = self.modes.get(member)
        if not mode or mode[0] == "silent":
            return
        if mode[0] == "grouprej":
            group, words = mode[1], mode[2:]
        else:
            group, words = None, mode[1:]
        options = self.options(words)
        response = envelopes.Response()
        response.sequence_number = request.sequence_number
        kind = request.WhichOneof("type")
        if kind == "global_request":
            name = request.global_request.register_client_req.client_name
        else:
            name = getattr(request, kind).client_name if kind else ""
        name = options.get("name", name)
        reason = int(options.get("reason", "1"))
        if group:
            outer, inner = GROUP_REJECTIONS[group]
            rejection = getattr(getattr(response, outer), inner)
            rejection.reason = reason
            rejection.sequence_number = request.sequence_number
            if outer != "global_response":
                getattr(response, outer).client_name = name
        elif member == "register_client_req":
            if mode[0] == "confirm":
                response.global_response.register_client_cnf.client_name = name
            else:
                rej = response.global_response.register_client_rej
                rej.client_name = name
                rej.reason = reason
        elif member == "unregister_client_req":
            response.client_response.client_name = name
            if mode[0] == "confirm":
                response.client_response.unregister_client_cnf.SetInParent()
            else:
                response.client_response.unregister_client_rej.reason = reason
        elif member == "server_status_req":
            response.client_response.client_name = name
            if mode[0] == "confirm":
                self.build_status(response.client_response.server_status_cnf)
            else:
                response.client_response.server_status_rej.SetInParent()
        elif member == "wagon_status_req":
            group = response.client_wagon_response
            group.client_name = name
            group.wagon_id = request.client_wagon_request.wagon_id
            if mode[0] != "confirm":
                group.wagon_status_rej.SetInParent()
            else:
                self.build_wagon_status(group.wagon_status_cnf, group.wagon_id)
        elif not self.command_reply(member, mode, options, name, reason, request, response):
            return
        data = frame([response.SerializeToString()])
        via = options.get("via", "udp")
        late = int(options.get("late", "0"))
        if late:
            heapq.heappush(self.timers, (time.monotonic() + late / 1000.0, next(self.counter), via, data))
        else:
            self.write(via, [data])

    def command_reply(self, member, mode, options, name, reason, request, response):
        """Fills the reply to a discovery or server command; False for a
        member this does not answer. Beside confirm and reject, MODE may be
        "empty" (a reply of nothing but the sequence number) or "wrong" (a
        get-messages confirmation, a reply of another kind). Options:
        results=ADDRESS|VERSION|ID,... the controllers of a scan confirmation
        (none when left out); a bind reply names the request's address and
        id, a bind rejection carries reason=N."""
        if member not in COMMAND_REPLIES:
            return False
        outer, confirm, reject = COMMAND_REPLIES[member]
        if mode[0] == "empty":
            return True
        if mode[0] == "wrong":
            response.client_response.client_name = name
            response.client_response.get_messages_cnf.SetInParent()
            return True
        group = getattr(response, outer)
        if outer != "global_response":
            group.client_name = name
        field = confirm if mode[0] == "confirm" else reject
        if not field:
            return False
        reply = getattr(group, field)
        reply.SetInParent()
        if field == "scan_for_controllers_cnf":
            for item in options.get("results", "").split(","):
                if item:
                    address, version, wagon_id = item.split("|")
                    result = reply.result.add()
                    result.ip_address = address
                    result.version = version
                    result.wagon_id = int(wagon_id)
        elif member == "bind_id_to_controller_req":
            bind = request.client_request.bind_id_to_controller_req
            reply.ip_address = bind.ip_address
            reply.wagon_id = bind.wagon_id
            if field == "bind_id_to_controller_rej":
                reply.reason = reason
        return True

    def write(self, via, frames, split=None):
        if via == "tcp":
            if self.tcp is None:
                return
            data = b"".join(frames)
            if split is not None and 0 < split < len(data):
                self.tcp.sendall(data[:split])
                time.sleep(0.2)
                self.tcp.sendall(data[split:])
            else:
                self.tcp.sendall(data)
        elif self.client is not None:
            for data in frames:
                self.udp.sendto(data, self.client)

    # Input.

    def received(self, records):
        for record in records:
            request = envelopes.Request()
            try:
                request.ParseFromString(record)
            except Exception:
                self.out("EVENT bad-record")
                continue
            group = request.WhichOneof("type") or "none"
            member = getattr(request, group).WhichOneof("type") if group != "none" else None
            member = member or "none"
            self.out("REQ %s %s %d %s" % (group, member, request.sequence_number, frame([record]).hex()))
            if member == "scan_for_controllers_req":
                ips = list(request.client_request.scan_for_controllers_req.ip_to_scan)
                if ips:
                    self.out("EVENT scan:%s:%s:%d" % (ips[0], ips[-1], len(ips)))
            self.answer(member, request)

    def command(self, line):
        words = line.split()
        if not words:
            return
        verb = words[0]
        if verb == "answer":
            self.modes[words[1]] = words[2:]
            self.once.pop(words[1], None)
        elif verb == "next":
            self.once.setdefault(words[1], []).append(words[2:])
        elif verb == "status":
            self.status_values = self.options(words[1:])
        elif verb == "wagonstatus":
            self.wagon_status[int(words[1])] = self.options(words[2:])
        elif verb == "send":
            via, rest = words[1], words[2:]
            delta, split = 0, None
            while rest and (rest[0] == "badcrc" or rest[0].startswith("split=")):
                if rest[0] == "badcrc":
                    delta = 1
                else:
                    split = int(rest[0][6:])
                rest = rest[1:]
            frames = [frame(records_of(part), delta) for part in (rest[0] if rest else "").split("+")]
            self.write(via, frames, split)
        elif verb == "other" or verb == "alien":
            address = words[1] if verb == "alien" else self.host
            records = words[-1] if len(words) > (2 if verb == "alien" else 1) else ""
            sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sender.bind((address, 0))
            if self.client is not None:
                sender.sendto(frame(records_of(records)), self.client)
            sender.close()
        elif verb == "closetcp":
            if self.tcp is not None:
                self.tcp.close()
                self.tcp = None
                self.out("EVENT tcp-closed")
        elif verb == "echo":
            self.out("ECHO " + " ".join(words[1:]))
        else:
            sys.stderr.write("wagon_server_peer: unknown command %r\n" % line)

    def run(self):
        self.out("READY %d %d" % (self.udp.getsockname()[1], self.listener.getsockname()[1]))
        stdin = sys.stdin.buffer.raw if hasattr(sys.stdin.buffer, "raw") else sys.stdin.buffer
        while True:
            # The script first: a line written before a request is in force for it.
            readers = [stdin, self.udp, self.listener] + ([self.tcp] if self.tcp else [])
            timeout = None
            if self.timers:
                timeout = max(0.0, self.timers[0][0] - time.monotonic())
            ready, _, _ = select.select(readers, [], [], timeout)
            now = time.monotonic()
            while self.timers and self.timers[0][0] <= now:
                _, _, via, data = heapq.heappop(self.timers)
                self.write(via, [data])
            for source in ready:
                if source is self.udp:
                    data, self.client = self.udp.recvfrom(65536)
                    records = decode(data)
                    if records is None:
                        self.out("EVENT bad-frame")
                    else:
                        self.received(records)
                elif source is self.listener:
                    connection, _ = self.listener.accept()
                    if self.tcp is not None:
                        self.tcp.close()
                    self.tcp = connection
                    self.out("EVENT tcp-connected")
                elif source is stdin:
                    chunk = os.read(stdin.fileno(), 65536)
                    if not chunk:
                        return
                    self.stdin_buffer += chunk
                    while b"\n" in self.stdin_buffer:
                        line, _, self.stdin_buffer = self.stdin_buffer.partition(b"\n")
                        self.command(line.decode("utf-8"))
                elif source is self.tcp:
                    chunk = self.tcp.recv(65536)
                    if not chunk:
                        self.tcp.close()
                        self.tcp = None
                        self.out("EVENT tcp-closed")


if __name__ == "__main__":
    Peer(sys.argv[1]).run()
