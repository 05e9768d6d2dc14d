#!/usr/bin/env python3
"""An independent reader and writer of the wagon schema's text format: the
Python protobuf runtime with modules generated from the project's schema
files (their folder on PYTHONPATH).

  textpeer.py to-text MESSAGE [--utf8]   binary on stdin -> text on stdout
  textpeer.py to-binary MESSAGE          text on stdin -> binary on stdout

MESSAGE is Configuration or Reflectors. Exits with 2 when the input does not
parse.
"""
import sys

from google.protobuf import text_format

import ReflectorMap_pb2
import WagonConfiguration_pb2

TYPES = {
    "Configuration": WagonConfiguration_pb2.Configuration,
    "Reflectors": ReflectorMap_pb2.Reflectors,
}


def main():
    mode, name = sys.argv[1], sys.argv[2]
    message = TYPES[name]()
    data = sys.stdin.buffer.read()
    try:
        if mode == "to-text":
            message.ParseFromString(data)
            text = text_format.MessageToString(message, as_utf8="--utf8" in sys.argv[3:])
            sys.stdout.buffer.write(text.encode("utf-8"))
        elif mode == "to-binary":
            text_format.Parse(data.decode("utf-8"), message)
            sys.stdout.buffer.write(message.SerializeToString(deterministic=True))
        else:
            sys.exit("unknown mode " + mode)
    except Exception as error:  # the runtime's parse errors
        sys.stderr.write("textpeer: %s\n" % error)
        sys.exit(2)


if __name__ == "__main__":
    main()
