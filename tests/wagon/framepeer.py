#!/usr/bin/env python3
"""An independent builder and reader of wagon frames: Python's zlib.crc32
and struct, no code shared with the C++ codec. A frame is records (a 32-bit
big-endian length, then the payload) followed by one big-endian CRC-32 of
every byte before it.

  framepeer.py build PIECE...   the pieces' bytes, one after the other, on
                                stdout; a PIECE is
                                  frame:HEX[,HEX...]  a frame of these records
                                  badcrc:HEX[,HEX...] the same, checksum + 1
                                  length:N:HEX        a frame of one record
                                                      whose length field says
                                                      N (HEX follows it)
                                  body:HEX            these bytes and their
                                                      CRC-32
                                  raw:HEX             the bytes as they are
  framepeer.py crc              the CRC-32 of stdin, 8 hex digits
  framepeer.py check            a stream of frames on stdin -> one line per
                                record, "FRAME HEX"; exits with 2 when a
                                frame's checksum or length is wrong
"""
import struct
import sys
import zlib


def frame(records, delta=0):
    body = b"".join(struct.pack(">I", len(r)) + r for r in records)
    return body + struct.pack(">I", (zlib.crc32(body) + delta) & 0xFFFFFFFF)


def records_of(text):
    return [bytes.fromhex(part) for part in text.split(",")] if text else [b""]


def piece(description):
    kind, _, rest = description.partition(":")
    if kind == "frame":
        return frame(records_of(rest))
    if kind == "badcrc":
        return frame(records_of(rest), 1)
    if kind == "length":
        length, _, payload = rest.partition(":")
        body = struct.pack(">I", int(length, 0)) + bytes.fromhex(payload)
        return body + struct.pack(">I", zlib.crc32(body))
    if kind == "body":
        body = bytes.fromhex(rest)
        return body + struct.pack(">I", zlib.crc32(body))
    if kind == "raw":
        return bytes.fromhex(rest)
    sys.exit("unknown piece " + description)


def check(data):
    """Reads frames of one record each (the encoder's layout)."""
    index = 0
    while data:
        if len(data) < 8:
            sys.exit(2)
        (length,) = struct.unpack(">I", data[:4])
        if len(data) < length + 8:
            sys.exit(2)
        body, (crc,) = data[: 4 + length], struct.unpack(">I", data[4 + length : 8 + length])
        if zlib.crc32(body) != crc:
            sys.stderr.write("framepeer: checksum %08x, computed %08x\n" % (crc, zlib.crc32(body)))
            sys.exit(2)
        sys.stdout.write("%d %s\n" % (index, body[4:].hex()))
        data = data[8 + length :]
        index += 1


def main():
    if sys.argv[1] == "build":
        sys.stdout.buffer.write(b"".join(piece(description) for description in sys.argv[2:]))
    elif sys.argv[1] == "crc":
        sys.stdout.write("%08x\n" % zlib.crc32(sys.stdin.buffer.read()))
    elif sys.argv[1] == "check":
        check(sys.stdin.buffer.read())
    else:
        sys.exit("unknown mode " + sys.argv[1])


if __name__ == "__main__":
    main()
