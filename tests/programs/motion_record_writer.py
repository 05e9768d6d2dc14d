#!/usr/bin/env python3
"""Writes recorded motion files (".kxplay") on its own, for the player tests.

usage: motion_record_writer.py OUTPUT_FOLDER
Writes "mixed.kxplay": two sound items and a set of malformed items and
records the player must skip one by one; "bom.kxplay": the same after a
byte order mark; "numbers.kxplay": numbers in float and long integer forms;
"deep.kxplay": a mesh object holding deeply nested lists; "truncated.kxplay":
the mixed file cut in half; "infinity.kxplay": a number JSON cannot hold.
"""
import base64
import json
import os
import sys
import uuid

GOOD_A = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
GOOD_B = uuid.UUID("ffeeddcc-bbaa-9988-7766-554433221100")


def text_of(u):
    return base64.b64encode(u.bytes).decode("ascii")


def record(time, x, y, z, p, t, r):
    return {"time": time, "x": x, "y": y, "z": z, "p": p, "t": t, "r": r}


def main():
    folder = sys.argv[1]
    items = [
        {
            "uuid": text_of(GOOD_A),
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
        {"uuid": text_of(uuid.uuid4()), "records": {"time": 0}},
        {"records": [record(0, 1, 1, 1, 1, 1, 1)]},
        "not an item",
        [1, 2, 3],
        {"uuid": text_of(GOOD_B), "records": [record(250, -100, -200, -300, 0, 0, 0)]},
    ]
    mixed = {"duration": 3000, "motionitems": items}
    with open(os.path.join(folder, "mixed.kxplay"), "w", encoding="utf-8") as f:
        json.dump(mixed, f)
    with open(os.path.join(folder, "bom.kxplay"), "w", encoding="utf-8-sig") as f:
        json.dump(mixed, f, indent=1)
    text = json.dumps(mixed).encode("utf-8")
    with open(os.path.join(folder, "truncated.kxplay"), "wb") as f:
        f.write(text[: len(text) // 2])

    numbers = {
        "uuid": text_of(GOOD_A),
        "meshobject": [{"name": "Cube"}],
        "records": [
            record(0, 1000.0, 1e20, 2147483647.0, -(2.0**31), 1e-07, -0.0),
            record(1000, 2**63, 2**64, 10**30, -(2**63), 2147483648.0, 7),
            record(2000.0, 100.0, -0, 1.5, 12345678901234567890123, 2.5e-300, 5),
        ],
    }
    with open(os.path.join(folder, "numbers.kxplay"), "w", encoding="utf-8") as f:
        json.dump({"duration": 3000, "motionitems": [numbers]}, f)

    nested = []
    for _ in range(300):
        nested = [nested]
    deep = {
        "uuid": text_of(GOOD_A),
        "meshobject": [{"name": "Cube", "extra": nested}],
        "records": [record(0, 1, 2, 3, 4, 5, 6)],
    }
    with open(os.path.join(folder, "deep.kxplay"), "w", encoding="utf-8") as f:
        json.dump({"duration": 3000, "motionitems": [deep]}, f)

    infinity = dict(numbers, records=[record(0, float("inf"), 0, 0, 0, 0, 0)])
    with open(os.path.join(folder, "infinity.kxplay"), "w", encoding="utf-8") as f:
        json.dump({"duration": 3000, "motionitems": [infinity]}, f)


if __name__ == "__main__":
    main()
