#!/usr/bin/env python3
"""An independent show-protocol client (standard library only).

Connects to a show server, reads the welcome, logs in with a login object
given on the command line, and then either holds the connection without
reading (--hold) or sends one "device-move" and reads status deltas until
the device's position changes. Prints a JSON summary on one line.

  showclient.py HOST PORT LOGIN_JSON DEVICE_UUID [--hold] [--timeout S]
"""

import argparse
import base64
import json
import socket
import sys
import time

SEPARATOR = b"{_}"


class Link:
    def __init__(self, host, port, timeout):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.buffer = b""
        self.pending = []

    def send(self, message):
        text = json.dumps(message, separators=(",", ":"), sort_keys=True)
        self.sock.sendall(text.encode("utf-8") + SEPARATOR + b" ")

    def next(self, deadline):
        """The next message as an object (None for a piece that is not one)."""
        while not self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no message before the deadline")
            self.sock.settimeout(left)
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("server closed the connection")
            self.buffer += chunk
            pieces = self.buffer.split(SEPARATOR)
            self.buffer = pieces.pop()
            self.pending.extend(pieces)
        piece = self.pending.pop(0)
        try:
            value = json.loads(piece.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            return None
        return value if isinstance(value, dict) else None


def kind(message):
    if "access-credentials" in message:
        return "reply"
    if isinstance(message.get("commands"), list) and message["commands"]:
        entry = message["commands"][0]
        return entry.get("command", "?") if isinstance(entry, dict) else "?"
    if isinstance(message.get("data"), dict):
        return "data"
    return "other"


def device_position(status, uuid):
    for device in status.get("items", {}).get("devices", []):
        if device.get("uuid") == uuid and isinstance(device.get("position"), (int, float)):
            return float(device["position"])
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("login")
    parser.add_argument("device")
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()

    deadline = time.monotonic() + args.timeout
    link = Link(args.host, args.port, args.timeout)
    summary = {}

    welcome = link.next(deadline)
    summary["welcome"] = welcome

    link.send({"access": json.loads(args.login), "force-view": False})
    order = []
    position = None
    while True:
        message = link.next(deadline)
        if message is None:
            order.append("malformed")
            continue
        order.append(kind(message))
        if "data" in message and position is None:
            position = device_position(message["data"], args.device)
        if "access-credentials" in message:
            summary["level"] = message["access-credentials"]
            break
    summary["order"] = order
    summary["start-position"] = position

    if args.hold:
        print(json.dumps(summary), flush=True)
        while True:
            time.sleep(60)

    target = (position or 0.0) + 250.0
    zero_uuid = base64.b64encode(bytes(16)).decode("ascii")
    link.send({"access": json.loads(args.login), "force-view": False,
               "commands": [{"command": "device-move",
                             "data": {"uuid": args.device, "driver-uuid": zero_uuid, "position": target,
                                      "speed": 1000.0, "accel": 2000.0, "decel": 2000.0}}]})
    summary["moved"] = False
    summary["deltas"] = 0
    summary["move-reply-error"] = None
    while time.monotonic() < deadline:
        message = link.next(deadline)
        if message is None:
            continue
        if "access-credentials" in message and summary["move-reply-error"] is None:
            summary["move-reply-error"] = message.get("access-error", 0)
        if isinstance(message.get("data"), dict):
            summary["deltas"] += 1
            now = device_position(message["data"], args.device)
            if now is not None and position is not None and abs(now - position) > 0.5:
                summary["moved"] = True
                summary["position"] = now
                break
    print(json.dumps(summary), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
