#!/usr/bin/env python3
"""Writes a motor personality document with Python's standard XML writer
(xml.etree.ElementTree), an XML producer that shares no code with the
system's reader.

  personality_writer.py --out PATH [--cut N] < MODEL

MODEL is a JSON object {"root": name (default "MotorModel"), "attributes":
{name: text}, "children": [[name, text or a list of children], ...]}.
The document is written as UTF-8 with an XML declaration; --cut N leaves
out its last N bytes (a document that breaks off).
"""
import argparse
import json
import sys
import xml.etree.ElementTree as ET


def add_children(parent, children):
    for name, content in children:
        element = ET.SubElement(parent, name)
        if isinstance(content, list):
            add_children(element, content)
        else:
            element.text = content


def main(argv):
    parser = argparse.ArgumentParser(description="motor personality writer for tests")
    parser.add_argument("--out", required=True)
    parser.add_argument("--cut", type=int, default=0)
    args = parser.parse_args(argv)
    model = json.load(sys.stdin)
    root = ET.Element(model.get("root", "MotorModel"), model.get("attributes", {}))
    add_children(root, model.get("children", []))
    data = ET.tostring(root, encoding="utf-8", xml_declaration=True)
    if args.cut > 0:
        data = data[:-args.cut]
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
