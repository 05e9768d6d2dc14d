#!/usr/bin/env python3
"""Independent implementation of the system's sealed storage, written with
PyNaCl (libsodium's sealed boxes: X25519 with XSalsa20-Poly1305), so that
the tests check our reading of the format against someone else's.

A sealed text is the lower-case hexadecimal form of the sealed box. Keys are
hexadecimal text: the 32-byte Curve25519 public key and the 32-byte secret
key, given with --public-key / --secret-key or in the environment as
TARVEL_SEAL_PUBLIC_KEY / TARVEL_SEAL_SECRET_KEY.

  kxzip_peer.py seal [--public-key HEX] [--in PATH] [--out PATH]
      Seals the bytes read (standard input by default) and writes the hex
      text (standard output by default), without a line break.

  kxzip_peer.py open [--public-key HEX] [--secret-key HEX] [--in PATH] [--out PATH]
      Opens hex text and writes the plaintext bytes. Exit status 2 with a
      message on standard error when the text is not hex or does not open.

  kxzip_peer.py read-kxzip [--public-key HEX] [--secret-key HEX] [--in PATH] [--out PATH]
      Reads a pack-and-go file (.kxzip) and writes one JSON line:
      {"content": the unsealed object, "lower-hex": the file is lower-case
      hex digits and nothing else, "length-ok": it has 2 x (plaintext + 48)
      digits, "compact": the plaintext is one line without blanks between
      tokens, "sorted-keys": every object's keys are in sorted order,
      "members": the top-level keys}. Exit status 2 when it does not open
      or the plaintext is no JSON object.

  kxzip_peer.py write-kxzip [--public-key HEX] [--in PATH] [--out PATH]
      Reads a JSON object (the pack-and-go content, e.g. {"library": [...],
      "show": {...}}) and writes it as a pack-and-go file: compact UTF-8 JSON
      with sorted keys, sealed, as lower-case hex without a line break.

  kxzip_peer.py read-library --folder DIR [--secret-key HEX] [--out PATH]
      Reads a library folder: both index files ("local.tlib" and "lib.tlib")
      and every entry file their records name, and writes one JSON object:
      {"local": index or null, "online": index or null, "entries": {record
      path: entry object}, "all-sealed": every file read is lower-case hex
      of a sealed box, "missing": record paths whose file is absent}.
      Exit status 2 when a file present does not open or is no JSON object.

  kxzip_peer.py write-library --folder DIR [--public-key HEX] [--in PATH]
      Reads {"version": n, "entries": [entry objects], "index-names":
      [names, default ["lib.tlib"]], "plain": false} and writes the library
      folder: one file per entry at /<libtype>/<36-character uuid>.tlib and
      the index under each name, sealed unless "plain".

Each command is one function registered in COMMANDS; a new command adds its
function and its arguments there and reuses seal_bytes / open_text.
"""
import argparse
import binascii
import json
import os
import re
import sys

from nacl.exceptions import CryptoError
from nacl.public import PrivateKey, PublicKey, SealedBox


class PeerError(Exception):
    """A refusal reported with exit status 2."""


# --- sealed boxes -------------------------------------------------------------

def key_bytes(text, what):
    try:
        key = binascii.unhexlify(text)
    except (binascii.Error, ValueError):
        raise PeerError("%s is not hexadecimal text" % what)
    if len(key) != 32:
        raise PeerError("%s is not 32 bytes" % what)
    return key


def seal_bytes(data, public_hex):
    """The lower-case hex text (bytes) of the sealed box of data."""
    box = SealedBox(PublicKey(key_bytes(public_hex, "public key")))
    return binascii.hexlify(box.encrypt(bytes(data)))


def open_text(text, public_hex, secret_hex):
    """The plaintext of hex text sealed for the pair; PeerError otherwise."""
    secret = PrivateKey(key_bytes(secret_hex, "secret key"))
    if public_hex and bytes(secret.public_key) != key_bytes(public_hex, "public key"):
        raise PeerError("the public key does not belong to the secret key")
    try:
        sealed = binascii.unhexlify(text)
    except (binascii.Error, ValueError):
        raise PeerError("the text is not hexadecimal")
    try:
        return SealedBox(secret).decrypt(sealed)
    except CryptoError:
        raise PeerError("the box does not open under the key pair")


# --- input and output ---------------------------------------------------------

def read_input(args):
    if args.input:
        with open(args.input, "rb") as f:
            return f.read()
    return sys.stdin.buffer.read()


def write_output(args, data):
    if args.output:
        with open(args.output, "wb") as f:
            f.write(data)
    else:
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()


def public_key(args):
    key = args.public_key or os.environ.get("TARVEL_SEAL_PUBLIC_KEY", "")
    if not key:
        raise PeerError("no public key (--public-key or TARVEL_SEAL_PUBLIC_KEY)")
    return key


def secret_key(args):
    key = args.secret_key or os.environ.get("TARVEL_SEAL_SECRET_KEY", "")
    if not key:
        raise PeerError("no secret key (--secret-key or TARVEL_SEAL_SECRET_KEY)")
    return key


# --- commands -----------------------------------------------------------------

def command_seal(args):
    write_output(args, seal_bytes(read_input(args), public_key(args)))


def command_open(args):
    public_hex = args.public_key or os.environ.get("TARVEL_SEAL_PUBLIC_KEY", "")
    write_output(args, open_text(read_input(args), public_hex, secret_key(args)))


def keys_sorted(pairs, verdict):
    """object_pairs_hook: notes whether each object's keys come sorted."""
    keys = [key for key, _ in pairs]
    if keys != sorted(keys):
        verdict["sorted"] = False
    return dict(pairs)


def is_compact(text):
    """No line break, and no blank between tokens outside strings."""
    in_string = False
    escaped = False
    for ch in text:
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
        elif ch in " \t\r\n":
            return False
    return True


def command_read_kxzip(args):
    text = read_input(args)
    public_hex = args.public_key or os.environ.get("TARVEL_SEAL_PUBLIC_KEY", "")
    plain = open_text(text, public_hex, secret_key(args))
    try:
        decoded = plain.decode("utf-8")
    except UnicodeDecodeError:
        raise PeerError("the plaintext is not UTF-8")
    verdict = {"sorted": True}
    try:
        content = json.loads(decoded, object_pairs_hook=lambda pairs: keys_sorted(pairs, verdict))
    except ValueError as e:
        raise PeerError("the plaintext is not JSON: %s" % e)
    if not isinstance(content, dict):
        raise PeerError("the plaintext is not a JSON object")
    summary = {
        "content": content,
        "lower-hex": re.fullmatch(rb"[0-9a-f]*", text) is not None,
        "length-ok": len(text) == 2 * (len(plain) + 48),
        "compact": is_compact(decoded),
        "sorted-keys": verdict["sorted"],
        "members": list(content.keys()),
    }
    write_output(args, json.dumps(summary, ensure_ascii=False).encode("utf-8") + b"\n")


def command_write_kxzip(args):
    try:
        content = json.loads(read_input(args).decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise PeerError("the input is not JSON: %s" % e)
    if not isinstance(content, dict):
        raise PeerError("the input is not a JSON object")
    plain = json.dumps(content, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    write_output(args, seal_bytes(plain.encode("utf-8"), public_key(args)))


KIND_KEYS = ["configlib", "objectlib", "machinelib", "controllerlib", "safetylib",
             "iolib", "meshlib", "imagelib", "showlib"]


def uuid_file_name(base64_text):
    import base64
    import uuid
    return str(uuid.UUID(bytes=base64.b64decode(base64_text)))


def read_sealed_object(path, public_hex, secret_hex, verdict):
    with open(path, "rb") as f:
        text = f.read()
    if re.fullmatch(rb"[0-9a-f]+", text) is None:
        verdict["all-sealed"] = False
    plain = open_text(text, public_hex, secret_hex)
    try:
        content = json.loads(plain.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise PeerError("%s is not JSON: %s" % (path, e))
    if not isinstance(content, dict):
        raise PeerError("%s is not a JSON object" % path)
    return content


def command_read_library(args):
    public_hex = args.public_key or os.environ.get("TARVEL_SEAL_PUBLIC_KEY", "")
    secret_hex = secret_key(args)
    verdict = {"all-sealed": True}
    result = {"local": None, "online": None, "entries": {}, "missing": []}
    for name, slot in (("local.tlib", "local"), ("lib.tlib", "online")):
        path = os.path.join(args.folder, name)
        if os.path.exists(path):
            result[slot] = read_sealed_object(path, public_hex, secret_hex, verdict)
    for index in (result["local"], result["online"]):
        if index is None:
            continue
        for key in KIND_KEYS:
            for record in index.get(key, []):
                rel = record["path"]
                path = args.folder + rel
                if rel in result["entries"]:
                    continue
                if not os.path.exists(path):
                    result["missing"].append(rel)
                    continue
                result["entries"][rel] = read_sealed_object(path, public_hex, secret_hex, verdict)
    result["all-sealed"] = verdict["all-sealed"]
    write_output(args, json.dumps(result, ensure_ascii=False).encode("utf-8") + b"\n")


def command_write_library(args):
    try:
        wanted = json.loads(read_input(args).decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise PeerError("the input is not JSON: %s" % e)
    plain = bool(wanted.get("plain", False))

    def store(path, obj):
        data = json.dumps(obj, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if plain else seal_bytes(data, public_key(args)))

    index = {"version": wanted.get("version", 1)}
    for key in KIND_KEYS:
        index[key] = []
    for entry in wanted.get("entries", []):
        rel = "/%s/%s.tlib" % (entry["libtype"], uuid_file_name(entry["uuid"]))
        store(args.folder + rel, entry)
        index[entry["libtype"]].append({"uuid": entry["uuid"], "path": rel, "version": entry["version"]})
    for name in wanted.get("index-names", ["lib.tlib"]):
        store(os.path.join(args.folder, name), index)


def add_io(parser):
    parser.add_argument("--in", dest="input", help="read from this file instead of standard input")
    parser.add_argument("--out", dest="output", help="write to this file instead of standard output")


def add_keys(parser, secret):
    parser.add_argument("--public-key", default="", help="Curve25519 public key, 64 hex digits")
    if secret:
        parser.add_argument("--secret-key", default="", help="Curve25519 secret key, 64 hex digits")


# name: (function, help, needs the secret key)
COMMANDS = {
    "seal": (command_seal, "seal bytes into hex text", False),
    "open": (command_open, "open hex text into bytes", True),
    "read-kxzip": (command_read_kxzip, "read a pack-and-go file into a JSON summary", True),
    "write-kxzip": (command_write_kxzip, "write a JSON object as a pack-and-go file", False),
    "read-library": (command_read_library, "read a library folder into one JSON object", True),
    "write-library": (command_write_library, "write a library folder from entry objects", False),
}


def main(argv):
    parser = argparse.ArgumentParser(description="sealed-storage peer")
    sub = parser.add_subparsers(dest="command", required=True)
    for name, (function, text, secret) in COMMANDS.items():
        p = sub.add_parser(name, help=text)
        add_keys(p, secret)
        add_io(p)
        if name.endswith("-library"):
            p.add_argument("--folder", required=True, help="the library folder")
        p.set_defaults(function=function)
    args = parser.parse_args(argv)
    try:
        args.function(args)
    except PeerError as e:
        sys.stderr.write("kxzip_peer: %s\n" % e)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
