#!/usr/bin/env python3
"""Outside front ends for the show link, written against the wire alone
(the show server tests and the logins benchmark run it).

One round: COUNT clients connect at once (from several loopback source
addresses), each waits for the welcome, sends its login as a front end
does, reads until the whole show ("newshow") and the reply arrived, holds
the link (reading meanwhile or not), and then all close in the same
instant: every other one with a FIN, the others with a reset (SO_LINGER 0).
Clients i with (i // 2) even read during the hold; the others do not.

  outside_logins.py --address A --port P --credentials JSON
                    [--count 50] [--rounds 1] [--hold-ms 500]
                    [--sources 127.0.0.21,127.0.0.22]

JSON is the login object ("access") the front end sends, e.g. as signed by
the back end's access. Only the standard library is used. Prints one line
per round; the exit status is 0 when every client got its welcome, its
show and its reply, 1 otherwise. Run it only in the loopback-only network
namespace: it connects to the given address alone.
"""

import argparse
import json
import socket
import struct
import sys
import threading
import time

SEPARATOR = b"{_}"
TIMEOUT_S = 60.0


class Link:
    def __init__(self, sock):
        self.sock = sock
        self.pending = b""
        self.messages = []

    def pump(self, timeout):
        """Reads what arrives within timeout; False once the link ended."""
        self.sock.settimeout(max(0.001, timeout))
        try:
            data = self.sock.recv(1 << 20)
        except socket.timeout:
            return True
        except OSError:
            return False
        if not data:
            return False
        self.pending += data
        while True:
            at = self.pending.find(SEPARATOR)
            if at < 0:
                return True
            text, self.pending = self.pending[:at], self.pending[at + len(SEPARATOR):].lstrip(b" ")
            try:
                message = json.loads(text)
            except ValueError:
                message = {}
            self.messages.append(message if isinstance(message, dict) else {})

    def has_show_and_reply(self):
        show = reply = False
        for message in self.messages:
            commands = message.get("commands")
            if isinstance(commands, list) and any(
                    isinstance(c, dict) and c.get("command") == "newshow" for c in commands):
                show = True
            if "access-credentials" in message:
                reply = True
        return show and reply


def client(index, args, credentials, closing, failures):
    source = args.sources[index % len(args.sources)]
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    served = False
    try:
        sock.bind((source, 0))
        sock.settimeout(TIMEOUT_S)
        sock.connect((args.address, args.port))
        link = Link(sock)
        deadline = time.monotonic() + TIMEOUT_S
        while not link.messages and time.monotonic() < deadline and link.pump(1.0):
            pass
        if link.messages and "hello" in link.messages[0]:
            login = {"access": credentials, "force-view": False}
            sock.sendall(json.dumps(login, separators=(",", ":")).encode() + SEPARATOR + b" ")
            while (not link.has_show_and_reply() and time.monotonic() < deadline and
                   link.pump(deadline - time.monotonic())):
                pass
            served = link.has_show_and_reply()
        end = time.monotonic() + args.hold_ms / 1000.0
        reads = (index // 2) % 2 == 0
        while time.monotonic() < end:
            if reads:
                if not link.pump(min(0.05, end - time.monotonic())):
                    break
            else:
                time.sleep(max(0.0, min(0.05, end - time.monotonic())))
    except OSError as error:
        print("outside_logins: client %d: %s" % (index, error), file=sys.stderr)
    if not served:
        failures.append(index)
    try:
        closing.wait(TIMEOUT_S)
    except threading.BrokenBarrierError:
        pass
    if index % 2:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--credentials", required=True)
    parser.add_argument("--count", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--hold-ms", type=int, default=500)
    parser.add_argument("--sources", default="127.0.0.1")
    args = parser.parse_args()
    args.sources = [s for s in args.sources.split(",") if s]
    credentials = json.loads(args.credentials)
    ok = True
    for round_number in range(args.rounds):
        failures = []
        closing = threading.Barrier(args.count)
        threads = [threading.Thread(target=client, args=(i, args, credentials, closing, failures))
                   for i in range(args.count)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print("round %d: %d clients, %d not served" % (round_number, args.count, len(failures)))
        sys.stdout.flush()
        ok = ok and not failures
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
