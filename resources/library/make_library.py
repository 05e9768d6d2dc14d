#!/usr/bin/python3
"""Writes the shipped library beside this script (plain JSON in the library
folder layout): the index local.tlib and one file per entry under
meshlib/, imagelib/ and showlib/.

- Mesh entries of primitive shapes: the stage floor (a plane carrying the
  floor image; the default scenery of every show names it), a cube, a
  cylinder, a truss bar, a sphere and a cone.
- The image entry of the stage floor: stage-floor.png, drawn here (board
  joints, a metre grid, the centre line and the setting line).
- The two demo shows of resources/demo as show entries.

Needs Python's PIL (python3-pil). Run it again after a change to a demo show
or to this script: /usr/bin/python3 resources/library/make_library.py
"""

import base64
import json
import os
import shutil
import uuid

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "demo")

# The default scenery's two entries.
STAGE_FLOOR_MESH = "b45361f9-c7f5-461b-aa6d-03617db141dc"
STAGE_FLOOR_IMAGE = "4cd094ad-b9ca-464d-9ba7-30898a496167"
# The side of the square stage floor in metres (the plane is 1 m by
# default; the entry's default scale makes it this size).
FLOOR_METRES = 24
FLOOR_PIXELS = 1024

DIRECT_DEMO = "6d0c5a3e-2f4b-4c1d-9a7e-3b8f1c2d4e5f"
OBJECT_DEMO = "6d0c5a3e-2f4b-4c1d-9a7e-3b8f1c2d4e60"

MESHES = [
    # uuid, name, type, default scale, default colour
    (STAGE_FLOOR_MESH, "Stage Floor", "plane", FLOOR_METRES, "#3b3129"),
    ("3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e01", "Cube", "cube", 1.0, "#c0392b"),
    ("3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e02", "Cylinder", "cylinder", 1.0, "#2e86c1"),
    ("3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e03", "Truss Bar", "cube", 1.0, "#b8bcc2"),
    ("3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e04", "Sphere", "sphere", 1.0, "#f4f1de"),
    ("3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e05", "Cone", "cone", 1.0, "#2f7d32"),
]


def uuid_text(uuid_string):
    """A uuid as the library writes it: Base64 of its 16 bytes."""
    return base64.b64encode(uuid.UUID(uuid_string).bytes).decode("ascii")


def draw_floor(path):
    """Dark stage boards running up and down stage, a faint metre grid, a
    white centre line and a yellow setting line one metre up stage of the
    front edge."""
    size = FLOOR_PIXELS
    metre = size / FLOOR_METRES
    image = Image.new("RGB", (size, size), (84, 70, 58))
    draw = ImageDraw.Draw(image)
    board = int(metre / 4)
    shades = [(84, 70, 58), (90, 75, 62), (78, 65, 54), (87, 72, 60), (81, 68, 56)]
    for i, x in enumerate(range(0, size, board)):
        draw.rectangle([x, 0, x + board - 1, size - 1], fill=shades[(i * 3) % len(shades)])
        draw.line([x, 0, x, size - 1], fill=(58, 48, 40))
        # Board ends, staggered.
        for y in range(int((i * 37) % (2 * metre)), size, int(2 * metre)):
            draw.line([x, y, x + board - 1, y], fill=(62, 51, 42))
    for m in range(1, FLOOR_METRES):
        p = int(m * metre)
        draw.line([p, 0, p, size - 1], fill=(112, 100, 88))
        draw.line([0, p, size - 1, p], fill=(112, 100, 88))
    centre = size // 2
    draw.rectangle([centre - 2, 0, centre + 1, size - 1], fill=(235, 235, 230))
    setting = size - int(metre)
    draw.rectangle([0, setting - 2, size - 1, setting + 1], fill=(230, 190, 40))
    draw.rectangle([0, 0, size - 1, size - 1], outline=(20, 20, 20), width=6)
    image.save(path, optimize=True)


def entry(uuid_string, name, libtype, fields):
    record = {
        "uuid": uuid_text(uuid_string),
        "name": name,
        "libtype": libtype,
        "id": 0,
        "locked": False,
        "version": 1,
    }
    record.update(fields)
    return record


def file_fields(prefix, path):
    base = os.path.basename(path)
    name, _, kind = base.partition(".")
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return {prefix + "file-name": name, prefix + "file-type": kind, prefix + "file-data": data}


def main():
    floor = os.path.join(HERE, "stage-floor.png")
    draw_floor(floor)

    kinds = {"meshlib": [], "imagelib": [], "showlib": []}
    for uuid_string, name, shape, scale, colour in MESHES:
        fields = {
            "mesh-type": shape,
            "mesh-file-name": "",
            "mesh-file-type": "",
            "mesh-file-data": "",
            "material-uuid": uuid_text(STAGE_FLOOR_IMAGE if uuid_string == STAGE_FLOOR_MESH else str(uuid.UUID(int=0))),
            "default-colour": colour,
            "default-scale": scale,
        }
        for axis in "xyz":
            fields["correction-position" + axis] = 0
            fields["correction-rotation" + axis] = 0
        kinds["meshlib"].append((uuid_string, entry(uuid_string, name, "meshlib", fields)))
    kinds["imagelib"].append(
        (STAGE_FLOOR_IMAGE, entry(STAGE_FLOOR_IMAGE, "Stage Floor Boards", "imagelib", file_fields("", floor)))
    )
    for uuid_string, name, show in ((DIRECT_DEMO, "Demo", "demo.kx"), (OBJECT_DEMO, "3D Demo", "demo3d.kx")):
        kinds["showlib"].append(
            (uuid_string, entry(uuid_string, name, "showlib", file_fields("", os.path.join(DEMO, show))))
        )

    index = {
        "version": 1,
        "configlib": [],
        "objectlib": [],
        "machinelib": [],
        "controllerlib": [],
        "safetylib": [],
        "iolib": [],
    }
    for kind, entries in kinds.items():
        folder = os.path.join(HERE, kind)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        index[kind] = []
        for uuid_string, record in entries:
            relative = "/%s/%s.tlib" % (kind, uuid_string)
            with open(HERE + relative, "w", encoding="utf-8") as out:
                json.dump(record, out, separators=(",", ":"))
            index[kind].append({"uuid": record["uuid"], "path": relative, "version": record["version"]})
    with open(os.path.join(HERE, "local.tlib"), "w", encoding="utf-8") as out:
        json.dump(index, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
