#!/usr/bin/env python3
"""An intercom station written from the wire protocol alone (socket, json).

Usage: intercom_client.py HOST PORT PASSWORD LOGIN_A LOGIN_B
LOGIN_A and LOGIN_B are the JSON login objects of two users ("designer"
and "operator"). Prints "ok" and exits 0 when every check holds; else
prints what failed and exits 1.
"""
import base64
import json
import socket
import struct
import sys
import time

SEP = b"{_} "


class Station:
    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=10)
        self.buffer = b""

    def send(self, obj):
        self.sock.sendall(json.dumps(obj, separators=(",", ":")).encode("utf-8") + SEP)

    def packet(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while b"{_}" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no packet")
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        piece, self.buffer = self.buffer.split(b"{_}", 1)
        return json.loads(piece.decode("utf-8"))

    def closed_by_peer(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                self.sock.settimeout(max(0.01, deadline - time.monotonic()))
                if not self.sock.recv(65536):
                    return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False
        return False


def check(condition, what):
    if not condition:
        print("FAILED:", what)
        sys.exit(1)


def main():
    host, port, password = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    login_a, login_b = json.loads(sys.argv[4]), json.loads(sys.argv[5])

    # Password rule: a wrong or missing password closes the connection.
    if password:
        for given in (None, 1, password + "x"):
            s = Station(host, port)
            packet = {"access": login_a, "message-data": "x"}
            if given is not None:
                packet["password"] = given
            s.send(packet)
            check(s.closed_by_peer(), "password %r did not close the connection" % (given,))

    # The credential reply: never a key; name and level of a good login only.
    a = Station(host, port)
    a.send({"password": password, "send-credentials": True})
    reply = a.packet()
    check(reply == {"access-credentials": "none", "access-key": "", "access-name": ""},
          "reply before login: %r" % reply)
    a.send({"access": login_a, "password": password, "send-credentials": True})
    reply = a.packet()
    check(reply == {"access-credentials": "designer", "access-key": "", "access-name": "designer"},
          "reply after login: %r" % reply)
    b = Station(host, port)
    b.send({"access": login_b, "password": password, "send-credentials": True})
    check(b.packet()["access-name"] == "operator", "second login")

    # Relay bytes: the samples arrive as sent, with the sender's name only.
    samples = struct.pack("<4f", 0.0, 0.5, -0.5, 1.0)
    a.send({"access": login_a, "password": password,
            "audio-data": base64.b64encode(samples).decode("ascii")})
    relayed = b.packet()
    check(set(relayed) == {"audio-data", "user", "location"}, "relay keys %r" % sorted(relayed))
    check(base64.b64decode(relayed["audio-data"]) == samples, "relayed samples differ")
    check(relayed["user"] == "designer" and relayed["location"] == "", "relay sender %r" % relayed)

    # Framing: two packets in one send, one packet in two sends, and a
    # text holding the separator's characters.
    both = b""
    for text in ("one", "two"):
        both += json.dumps({"access": login_b, "password": password, "message-data": text},
                           separators=(",", ":")).encode("utf-8") + SEP
    b.sock.sendall(both)
    check(a.packet()["message-data"] == "one", "first of a batch")
    check(a.packet()["message-data"] == "two", "second of a batch")
    # The separator's characters inside a JSON string go escaped.
    text = json.dumps({"access": login_b, "password": password, "message-data": "a{_}b"},
                      separators=(",", ":")).replace("{_}", "\\u007b_}")
    whole = text.encode("utf-8") + SEP
    b.sock.sendall(whole[:10])
    time.sleep(0.2)
    b.sock.sendall(whole[10:])
    check(a.packet()["message-data"] == "a{_}b", "split packet")

    # Receive cap: 2 MiB without a separator closes the connection.
    c = Station(host, port)
    try:
        c.sock.settimeout(10)
        c.sock.sendall(b"x" * (2 * 1024 * 1024))
    except (ConnectionResetError, BrokenPipeError):
        pass
    check(c.closed_by_peer(), "2 MiB without separator did not close the connection")

    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
