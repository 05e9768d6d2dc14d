#!/usr/bin/env python3
"""An independent reader and writer of the wagon error events: the Python
protobuf runtime with modules generated from the project's schema files
(their folder on PYTHONPATH).

Reads requests from stdin, one a line, and answers each with one line:

  binary TYPE HEX   -> "ok WRITTEN_HEX TEXT_HEX": the bytes parsed, written
                       again (deterministic) and printed in text form
  text TYPE HEX     -> "ok BINARY_HEX": the UTF-8 text (hex) parsed and
                       written

TYPE is a message name below dornbeck.protobuf ("AxisError",
"ESCDiagnostics.DLStatus"). A request that fails is answered with "error"
and the runtime's reason.
"""
import sys
import warnings

from google.protobuf import text_format

import AxisErrors_pb2
import ControllerSystemErrors_pb2
import IOEntityErrors_pb2
import MasterErrors_pb2
import ObjectErrors_pb2
import ServerErrors_pb2

MODULES = (AxisErrors_pb2, ControllerSystemErrors_pb2, IOEntityErrors_pb2,
           MasterErrors_pb2, ObjectErrors_pb2, ServerErrors_pb2)


def message_class(name):
    parts = name.split(".")
    for module in MODULES:
        found = getattr(module, parts[0], None)
        if found is not None:
            for part in parts[1:]:
                found = getattr(found, part)
            return found
    raise KeyError("no message " + name)


def answer(line):
    mode, name, payload = (line.split(" ") + ["", ""])[:3]
    message = message_class(name)()
    data = bytes.fromhex(payload)
    if mode == "binary":
        # The C++ backend stops at an end-group tag that closes nothing,
        # warns and reports the bytes it read; a strict reader fails there.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            read = message.ParseFromString(data)
        if read is not None and read != len(data):
            raise ValueError("read %d of %d bytes" % (read, len(data)))
        written = message.SerializeToString(deterministic=True)
        text = text_format.MessageToString(message)
        return "ok %s %s" % (written.hex(), text.encode("utf-8").hex())
    if mode == "text":
        text_format.Parse(data.decode("utf-8"), message)
        return "ok " + message.SerializeToString(deterministic=True).hex()
    raise ValueError("unknown mode " + mode)


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            reply = answer(line)
        except Exception as error:  # the runtime's parse errors
            reply = "error " + str(error).replace("\n", " ")
        sys.stdout.write(reply + "\n")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
