#!/usr/bin/env python3
"""An independent writer and reader of the wagon envelopes: the Python
protobuf runtime with modules generated from the project's schema files
(their folder on PYTHONPATH).

  envelopepeer.py replies        lines "GROUP MEMBER" on stdin -> one line of
                                 hex per input line: a Response with sequence
                                 number 41, the group's addressing fields
                                 (client "abc", playback "pb", wagon 7) and
                                 the member, by field name, set empty
  envelopepeer.py to-binary TYPE text on stdin -> binary on stdout
  envelopepeer.py texts TYPE     texts on stdin, each ended by a line "%%"
                                 -> one line of hex of each text's binary

TYPE is a message name of the package, nested ones with dots. Exits with 2
when the input does not parse.
"""
import sys

from google.protobuf import symbol_database, text_format

import ClientServerMessages_pb2

PACKAGE = "kd.dornbeck.client_server_messages."


def reply(group_name, member_name):
    response = ClientServerMessages_pb2.Response()
    response.sequence_number = 41
    group = getattr(response, group_name)
    fields = group.DESCRIPTOR.fields_by_name
    if "client_name" in fields:
        group.client_name = "abc"
    if "playback_name" in fields:
        group.playback_name = "pb"
    if "wagon_id" in fields:
        group.wagon_id = 7
    getattr(group, member_name).SetInParent()
    return response.SerializeToString(deterministic=True)


def main():
    mode = sys.argv[1]
    try:
        if mode == "replies":
            for line in sys.stdin.read().splitlines():
                group_name, member_name = line.split()
                sys.stdout.write(reply(group_name, member_name).hex() + "\n")
        elif mode == "to-binary":
            message = symbol_database.Default().GetSymbol(PACKAGE + sys.argv[2])()
            text_format.Parse(sys.stdin.buffer.read().decode("utf-8"), message)
            sys.stdout.buffer.write(message.SerializeToString(deterministic=True))
        elif mode == "texts":
            message_type = symbol_database.Default().GetSymbol(PACKAGE + sys.argv[2])
            for text in sys.stdin.buffer.read().decode("utf-8").split("%%\n")[:-1]:
                message = message_type()
                text_format.Parse(text, message)
                sys.stdout.write(message.SerializeToString(deterministic=True).hex() + "\n")
        else:
            sys.exit("unknown mode " + mode)
    except Exception as error:  # the runtime's parse errors
        sys.stderr.write("envelopepeer: %s\n" % error)
        sys.exit(2)


if __name__ == "__main__":
    main()
