#!/usr/bin/env python3
"""An independent writer and reader of the wagon protocol messages: the
Python protobuf runtime with modules generated from the project's schema
files (their folder on PYTHONPATH).

  messagepeer.py sample NAME   writes the binary of status confirmation NAME
  messagepeer.py echo TYPE     binary on stdin -> binary on stdout, parsed as
                               TYPE and written again deterministically

TYPE is a message name of the package, nested ones with dots. Exits with 2
when the input does not parse.
"""
import sys

from google.protobuf import symbol_database

import ClientWagonMessages_pb2
import PlaybackWagonMessages_pb2

PACKAGE = "kd.dornbeck.client_server_messages."
Status = ClientWagonMessages_pb2.WagonStatusCnf


def repeated_key():
    """Two records of one lift key (the later counts) and a lock."""
    first = Status()
    first.lift_states["a"] = Status.LIFT_RAISED
    second = Status()
    second.lift_states["a"] = Status.LIFT_LOWERED
    second.lock_states["k"] = Status.LOCK_OPEN
    return first.SerializeToString() + second.SerializeToString()


def wrappers():
    """Present zero wrappers beside absent ones, and an empty queue status."""
    status = Status()
    status.actual_position.x.SetInParent()
    status.actual_position.phi.value = 1.5
    unit = status.drive_unit_status.add()
    unit.axis_status["zero"].emergency_code.SetInParent()
    unit.axis_status["none"].voltage = 48.0
    unit.axis_status["five"].emergency_code.value = 5
    status.que_status.SetInParent()
    return status.SerializeToString()


def open_enums():
    """Numbers outside their enum's list, in fields and as a map value."""
    status = Status()
    status.drive_unit_status.add().axis_status["A"].state = 7
    status.comm_status.level = 9
    status.lift_states["a"] = 5
    status.navigation_status.line_status.x_status = 8
    return status.SerializeToString()


def unknown_fields():
    """Fields 15 and 20, which the schema does not declare."""
    status = Status()
    status.status = 1
    return status.SerializeToString() + bytes([0x78, 0x07, 0xA2, 0x01, 0x01, 0x78])


SAMPLES = {
    "repeated-key": repeated_key,
    "wrappers": wrappers,
    "open-enums": open_enums,
    "unknown-fields": unknown_fields,
}


def main():
    mode, name = sys.argv[1], sys.argv[2]
    if mode == "sample":
        sys.stdout.buffer.write(SAMPLES[name]())
        return
    if mode != "echo":
        sys.exit("unknown mode " + mode)
    message = symbol_database.Default().GetSymbol(PACKAGE + name)()
    try:
        message.ParseFromString(sys.stdin.buffer.read())
    except Exception as error:  # the runtime's parse errors
        sys.stderr.write("messagepeer: %s\n" % error)
        sys.exit(2)
    sys.stdout.buffer.write(message.SerializeToString(deterministic=True))


if __name__ == "__main__":
    main()
