#!/usr/bin/env python3
"""Art-Net datagrams a healthy node never sends, and a steady ArtDmx stream.

    artnet_sender.py malformed HOST PORT SOURCE
    artnet_sender.py stream HOST PORT SOURCE RATE COUNT NET

Each datagram goes from SOURCE (a loopback address) to HOST:PORT. After the
malformed ones, one well-formed 14-byte ArtPoll follows as an end marker.
The stream sends COUNT identical ArtDmx packets for NET at RATE per second
(each 16-channel slot a scaled move to mid-range) and prints the monotonic
time of the last one (ms) before it exits.
"""
import socket
import struct
import sys
import time


def header(opcode, version=14, ident=b"Art-Net\0"):
    return ident + struct.pack("<H", opcode) + struct.pack(">H", version)


def art_dmx(net, sub_uni, length, data):
    return header(0x5000) + bytes([0, 0, sub_uni, net]) + struct.pack(">H", length) + data


def main():
    mode, host, port, source = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((source, 0))
    target = (host, port)
    if mode == "malformed":
        poll = header(0x2000) + bytes([0, 0])
        for datagram in (
            poll[:11],                                   # short
            poll[:13],                                   # 13-byte poll
            header(0x2000, ident=b"Art-NET\0") + b"\0\0",  # wrong case
            header(0x2000, version=13) + b"\0\0",        # ProtVer 13
            header(0x5000) + b"\0\0\0",                  # ArtDmx shorter than 18
            header(0x5000, version=13) + bytes(6) + bytes([9] * 4),
        ):
            sock.sendto(datagram, target)
        # Length beyond the data: 24 channels announced, 10 present.
        sock.sendto(art_dmx(2, 0, 24, bytes([0x33] * 10)), target)
        # Net above 15: counts, stores nothing.
        sock.sendto(art_dmx(16, 0, 4, bytes([0x44] * 4)), target)
        sock.sendto(poll, target)
    elif mode == "stream":
        rate, count, net = float(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
        # Every slot of the Net: position 80 00 00 00, a scaled move.
        slot = bytes.fromhex("80000000" "0000" "0000" "0000" "FF" "0000000000")
        packet = art_dmx(net, 0, 512, slot * 32)
        period = 1.0 / rate
        start = time.monotonic()
        for i in range(count):
            delay = start + i * period - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            sock.sendto(packet, target)
        print(int(time.monotonic() * 1000), flush=True)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
