#!/usr/bin/env python3
"""Independent reader and writer of the position-tracking wire formats,
written from the published PosiStageNet chunk layout and the Kinesys and
wagon record tables, with the standard library only. The tests use it as a
peer that shares no code with the system.

  tracking_peer.py read --group G --port P --count N [--timeout S]
      Joins the group on the default interface, prints "ready", then one
      JSON object per datagram received (parsed, or {"error": ...}), and
      exits after N datagrams or S seconds.

  tracking_peer.py write SCENARIO_JSON
      Sends the datagrams of the scenario in order: a list of objects
      {"source": ip, "target": [ip, port], "kind": ..., ...}; kinds
      "psn-data", "psn-info", "kinesys", "wagon28", "wagon21", "raw" (hex),
      each optionally with "truncate": n (drop the last n bytes) or
      "overlong": n (add n to the root chunk length).
"""
import json
import math
import socket
import struct
import sys
import time


# --- PosiStageNet -----------------------------------------------------------

def chunk(cid, payload=b"", children=None):
    if children is not None:
        payload = b"".join(children)
        flag = 1 << 31
    else:
        flag = 0
    return struct.pack("<I", cid | (len(payload) << 16) | flag) + payload


def psn_header(frame, timestamp=0, packets=1):
    return chunk(0x0000, struct.pack("<QBBBB", timestamp, 2, 2, frame, packets))


def vec(cid, v):
    return chunk(cid, struct.pack("<fff", *[float(x) for x in v]))


def psn_data(item):
    trackers = []
    for t in item["trackers"]:
        values = []
        for key, cid in (("pos", 0), ("speed", 1), ("ori", 2), ("accel", 4), ("target", 5)):
            if key in t:
                # numbers, or texts such as "nan" and "inf"
                values.append(vec(cid, [float(x) for x in t[key]]))
        if "status" in t:
            values.append(chunk(0x0003, struct.pack("<f", t["status"])))
        trackers.append(chunk(t["id"], children=values))
    return chunk(0x6755, children=[psn_header(item["frame"], packets=item.get("packets", 1)),
                                   chunk(0x0001, children=trackers)])


def psn_info(item):
    trackers = [chunk(t["id"], children=[chunk(0x0000, t["name"].encode("utf-8"))])
                for t in item.get("trackers", [])]
    return chunk(0x6756, children=[psn_header(item["frame"]),
                                   chunk(0x0001, item.get("system", "").encode("utf-8")),
                                   chunk(0x0002, children=trackers)])


def split_chunks(data):
    out = []
    offset = 0
    while offset < len(data):
        if len(data) - offset < 4:
            raise ValueError("chunk header cut short")
        (header,) = struct.unpack_from("<I", data, offset)
        length = (header >> 16) & 0x7FFF
        offset += 4
        if length > len(data) - offset:
            raise ValueError("chunk 0x%04x length %d beyond the datagram" % (header & 0xFFFF, length))
        out.append((header & 0xFFFF, bool(header >> 31), data[offset:offset + length]))
        offset += length
    return out


def parse_psn(data):
    roots = split_chunks(data)
    if len(roots) != 1:
        raise ValueError("expected one root chunk")
    cid, has_children, payload = roots[0]
    if not has_children:
        raise ValueError("root without sub-chunks")
    result = {"size": len(data), "chunks": 0}
    if cid == 0x6755:
        result["type"] = "data"
        result["trackers"] = []
        for sid, sub, body in split_chunks(payload):
            result["chunks"] += 1
            if sid == 0x0000:
                if len(body) != 12:
                    raise ValueError("header size")
                ts, vh, vl, frame, count = struct.unpack("<QBBBB", body)
                result.update(timestamp=ts, version=[vh, vl], frame=frame, packets=count)
            elif sid == 0x0001:
                if not sub:
                    raise ValueError("tracker list without flag")
                for tid, tsub, tbody in split_chunks(body):
                    tracker = {"id": tid}
                    for vid, _, vbody in split_chunks(tbody):
                        name = {0: "pos", 1: "speed", 2: "ori", 4: "accel", 5: "target"}.get(vid)
                        if name is None:
                            raise ValueError("unexpected value chunk %d" % vid)
                        if len(vbody) != 12:
                            raise ValueError("value size")
                        tracker[name] = list(struct.unpack("<fff", vbody))
                        tracker.setdefault("order", []).append(name)
                    result["trackers"].append(tracker)
    elif cid == 0x6756:
        result["type"] = "info"
        result["trackers"] = []
        for sid, sub, body in split_chunks(payload):
            if sid == 0x0000:
                ts, vh, vl, frame, count = struct.unpack("<QBBBB", body)
                result.update(timestamp=ts, version=[vh, vl], frame=frame, packets=count)
            elif sid == 0x0001:
                result["system"] = body.decode("utf-8")
            elif sid == 0x0002:
                for tid, tsub, tbody in split_chunks(body):
                    fields = split_chunks(tbody)
                    if len(fields) != 1 or fields[0][0] != 0:
                        raise ValueError("info tracker without one name chunk")
                    result["trackers"].append({"id": tid, "name": fields[0][2].decode("latin-1")})
    else:
        raise ValueError("unknown root 0x%04x" % cid)
    if "frame" not in result:
        raise ValueError("no packet header")
    return result


# --- Kinesys ----------------------------------------------------------------

def kinesys(item):
    records = item["records"]
    header = b"KINESYS NET" + bytes([item.get("byte11", 0)]) + struct.pack(
        "<HHHHB", 3, 1, 1, item["sequence"], item.get("count", len(records) % 256)) + bytes(9)
    body = b"".join(struct.pack(">Hih", r["id"], r["position"], r["speed"]) + bytes([0, r.get("fault", 0)])
                    for r in records)
    return header + body


def parse_kinesys(data):
    if data[:12] != b"KINESYS NET\x00" or len(data) < 30:
        raise ValueError("not a Kinesys packet")
    a, b, c, seq, count = struct.unpack_from("<HHHHB", data, 12)
    if (a, c) != (3, 1) or b == 0 or len(data) != 30 + 10 * count:
        raise ValueError("bad Kinesys header")
    records = []
    for i in range(count):
        rid, pos, speed, zero, fault = struct.unpack_from(">Hihbb", data, 30 + 10 * i)
        records.append({"id": rid, "position": pos, "speed": speed, "fault": fault})
    return {"type": "kinesys", "sequence": seq, "records": records, "size": len(data)}


# --- wagon records ----------------------------------------------------------

def wagon28(item):
    out = b""
    for r in item["records"]:
        out += struct.pack("<BBiiihhh4sB2sB", r.get("start", 2), r["id"], r["x"], r["y"], r["heading"],
                           r["speedX"], r["speedY"], r["turn"], bytes(4), 0, bytes(2), r.get("end", 13))
    return out


def wagon21(item):
    out = b""
    for r in item["records"]:
        out += struct.pack("<BBiii4s2sB", r.get("start", 2), r["id"], r["x"], r["y"], r["z"], bytes(4), bytes(2),
                           r.get("end", 13))
    return out


BUILDERS = {
    "psn-data": psn_data,
    "psn-info": psn_info,
    "kinesys": kinesys,
    "wagon28": wagon28,
    "wagon21": wagon21,
    "raw": lambda item: bytes.fromhex(item["hex"]),
}


def write(scenario):
    sockets = {}
    for item in scenario:
        data = BUILDERS[item["kind"]](item)
        if item.get("overlong"):
            (header,) = struct.unpack_from("<I", data, 0)
            length = ((header >> 16) & 0x7FFF) + item["overlong"]
            data = struct.pack("<I", (header & 0x8000FFFF) | (length << 16)) + data[4:]
        if item.get("truncate"):
            data = data[:-item["truncate"]]
        source = item["source"]
        if source not in sockets:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((source, 0))
            sockets[source] = s
        sockets[source].sendto(data, (item["target"][0], item["target"][1]))
        time.sleep(item.get("pause", 0.005))
    print("sent %d" % len(scenario), flush=True)


def read(group, port, count, timeout):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", port))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 struct.pack("4s4s", socket.inet_aton(group), socket.inet_aton("0.0.0.0")))
    print("ready", flush=True)
    deadline = time.monotonic() + timeout
    received = 0
    while received < count:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        s.settimeout(left)
        try:
            data, sender = s.recvfrom(65535)
        except socket.timeout:
            break
        received += 1
        try:
            if data.startswith(b"KINESYS"):
                result = parse_kinesys(data)
            else:
                result = parse_psn(data)
        except (ValueError, struct.error, UnicodeDecodeError) as e:
            result = {"error": str(e), "hex": data.hex()}
        result["sender"] = sender[0]
        print(json.dumps(result), flush=True)


def main(argv):
    if len(argv) >= 2 and argv[1] == "write":
        write(json.loads(argv[2]))
        return 0
    if len(argv) >= 2 and argv[1] == "read":
        args = dict(zip(argv[2::2], argv[3::2]))
        read(args["--group"], int(args["--port"]), int(args["--count"]), float(args.get("--timeout", 20)))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
