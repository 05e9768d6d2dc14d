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

Each command is one function registered in COMMANDS; a new command adds its
function and its arguments there and reuses seal_bytes / open_text.
"""
import argparse
import binascii
import os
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
}


def main(argv):
    parser = argparse.ArgumentParser(description="sealed-storage peer")
    sub = parser.add_subparsers(dest="command", required=True)
    for name, (function, text, secret) in COMMANDS.items():
        p = sub.add_parser(name, help=text)
        add_keys(p, secret)
        add_io(p)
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
