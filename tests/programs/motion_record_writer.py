#!/usr/bin/env python3
"""Writes recorded motion files (".kxplay") on its own, for the player tests.

usage: motion_record_writer.py OUTPUT_FOLDER
Writes "mixed.kxplay": two sound items and a set of malformed items and
records the player must skip one by one.
"""
import base64
import json
import os
import sys
import uuid

GOOD_A = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
GOOD_B = uuid.UUID("ffeeddcc-bbaa-9988-7766-554433221100")


def text(u):
    return base64.b64encode(u.bytes).decode("ascii")


def record(time, x, y, z, p, t, r):
    return {"time": time, "x": x, "y": y, "z": z, "p": p, "t": t, "r": r}


def main():
    folder = sys.argv[1]
    items = [
        {
            "uuid": text(GOOD_A),
            "meshobject": [{"name": "Cube"}],
            "records": [
                record(0, 1, 2, 3, 4, 5, 6),
                "not a record",
                {"time": 500, "x": 9, "y": 9, "z": 9, "p": 9, "t": 9},  # no "r"
                {"time": 600, "x": "9", "y": 9, "z": 9, "p": 9, "t": 9, "r": 9},
                record(1000, 10, 20, 30, 40, 50, 60),
                record(2000, 1.5, 2**31, -(2**31), 2**31 - 1, -(2**31) - 1, 7),
            ],
        },
        {"uuid": 12, "records": [record(0, 1, 1, 1, 1, 1, 1)]},
        {"uuid": text(uuid.uuid4()), "records": {"time": 0}},
        {"records": [record(0, 1, 1, 1, 1, 1, 1)]},
        "not an item",
        [1, 2, 3],
        {"uuid": text(GOOD_B), "records": [record(250, -100, -200, -300, 0, 0, 0)]},
    ]
    with open(os.path.join(folder, "mixed.kxplay"), "w", encoding="utf-8") as f:
        json.dump({"duration": 3000, "motionitems": items}, f)


if __name__ == "__main__":
    main()
