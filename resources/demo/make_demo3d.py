#!/usr/bin/python3
"""Writes demo3d.kx beside this script: the object (3D) demo show.

Four simulated hoists (every address 127.0.0.1) each carry a construct
whose Z axis the hoist drives directly; the constructs and two scenic
objects draw with the mesh and image entries of the shipped library
(resources/library, written by make_library.py). The two upstage hoists
form a group under supervision. The time and logic modules are on: tree
cues on playbacks 1 and 2, a time cue store on playback 3, indicators of
Hoist 3's position and load with a dashboard page, and a keypad button
that plays playback 1.

The cues, as README.md's first steps tell them (every hoist starts at 0,
its lowest point: the truss hangs 3 m and the border 6 m above the deck,
the loads stand on it):
- playback 1, "Act 1: Fly Out Truss and Border": one press plays the act.
  The truss and the border fly out by 9 m; then (autorun) "Loads Up" lifts
  the box by 6 m and, one second later, the drum by 8 m; then (autorun)
  "Loads Down" sets both down on the deck again.
- playback 2, "Reset": every hoist back to 0.
- playback 3, the time cue store "Scene Change": each press plays the next
  cue ("Box Up", "Drum Up", "Box Down"); loaded into the show timer
  (Timer Cues: Load List, then Timer: play) the timer plays them at their
  times, 0 s, 4 s and 10 s.
A target's delay is in seconds.

Run it again after a change: /usr/bin/python3 resources/demo/make_demo3d.py
"""

import base64
import json
import os
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))

# Mesh and image entries of the shipped library (make_library.py).
STAGE_FLOOR_MESH = "b45361f9-c7f5-461b-aa6d-03617db141dc"
STAGE_FLOOR_IMAGE = "4cd094ad-b9ca-464d-9ba7-30898a496167"
CUBE_MESH = "3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e01"
CYLINDER_MESH = "3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e02"
TRUSS_MESH = "3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e03"
SPHERE_MESH = "3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e04"
CONE_MESH = "3d1f6a52-7b0e-4c8a-9f21-5a6b7c8d9e05"


def text(uuid_string):
    """A uuid as the show file writes it: Base64 of its 16 bytes."""
    return base64.b64encode(uuid.UUID(uuid_string).bytes).decode("ascii")


def demo_uuid(number):
    """The demo's own uuids: 7a2d0e40-0001-0002-... followed by a number."""
    return text("7a2d0e40-0001-0003-0000-%012x" % number)


NULL_UUID = text("00000000-0000-0000-0000-000000000000")

HOISTS = [demo_uuid(1 + i) for i in range(4)]
CONSTRUCTS = [demo_uuid(0x11 + i) for i in range(4)]


def device(index, name):
    return {
        "name": name,
        "uuid": HOISTS[index],
        "ip": "127.0.0.1",
        "port": 502,
        "simulation": True,
        "minposition": 0,
        "maxposition": 16000,
        "maxspeed": 1000,
        "manualspeed": 500,
        "manualaccel": 500,
        "manualdecel": 500,
    }


def ambient(colour):
    """A darker shade of a colour: the side of a load away from the light."""
    r, g, b = (int(colour[i : i + 2], 16) * 2 // 5 for i in (1, 3, 5))
    return "#%02x%02x%02x" % (r, g, b)


def mesh_object(number, name, mesh, colour, deform=(1, 1, 1), position=(0, 0, 0), **extra):
    obj = {
        "uuid": demo_uuid(number),
        "name": name,
        "mesh": text(mesh),
        "deformx": deform[0],
        "deformy": deform[1],
        "deformz": deform[2],
        "mesh-positionx": position[0],
        "mesh-positiony": position[1],
        "mesh-positionz": position[2],
        "material-type": "phong",
        "material-diffuse-col": colour,
        "material-ambient-col": ambient(colour),
        "material-specular-col": "#404040",
    }
    obj.update(extra)
    return obj


def construct(index, name, position, meshes):
    return {
        "name": name,
        "uuid": CONSTRUCTS[index],
        "positionx": position[0],
        "positiony": position[1],
        "positionz": position[2],
        "axis": [
            {
                "type": "z",
                "active": True,
                "minposition": 0,
                "maxposition": 16000,
                "maxspeed": 1000,
                "manualspeed": 500,
                "manualaccel": 500,
                "manualdecel": 500,
                "directdrive": HOISTS[index],
            }
        ],
        "meshobject": meshes,
    }


def target(construct_index, position, speed=800, delay=0):
    return {
        "type": "construct",
        "motion-uuid": CONSTRUCTS[construct_index],
        "motion-axis": "z",
        "motion-output": "",
        "trigger": "not-used",
        "position": position,
        "speed": speed,
        "accel": 500,
        "decel": 500,
        "delay": delay,
        "phase": 0,
        "amplitude": 0,
        "period": 0,
        "pulse-timer": 0,
    }


def cue(number, name, parent, index, targets, time="00:00:00.000", autorun=False):
    """autorun: when the cue is done its children play by themselves."""
    return {
        "name": name,
        "uuid": demo_uuid(number),
        "parent_uuid": demo_uuid(parent) if parent else "",
        "index": index,
        "time": time,
        "checkpoint": False,
        "link": {"cue": "", "loops": 0, "autorun": autorun},
        "targets": targets,
    }


def target_id(uuid_text=NULL_UUID, index=0):
    return {"uuid": uuid_text, "axis": "", "sub-uuid": NULL_UUID, "index": index}


def indicator(number, name, unit, variable, value):
    return {
        "name": name,
        "display-name": name,
        "unit": unit,
        "enable-name": True,
        "enable-display": True,
        "enable-unit": True,
        "enable-r-log": False,
        "enable-c-log": False,
        "log-interval": 500,
        "uuid": demo_uuid(number),
        "input": {
            "active-when": "greater",
            "type": "device",
            "id": target_id(HOISTS[2]),
            "variable": variable,
            "value": value,
        },
    }


def element(name, geometry, parameter, label, settings=None):
    return {
        "name": name,
        "el-geo": dict(zip(("column", "row", "width", "height"), geometry)),
        "el-set": settings or {},
        "el-config": [{"connected": False, "excl-config": {"uuid": demo_uuid(parameter), "label": label}}],
    }


POSITION_INDICATOR = 0x41
LOAD_INDICATOR = 0x42
# Custom scales (scale mode 2): the plot covers the hoists' travel (mm),
# the gauge a load of up to a tonne (kg).
CUSTOM_SCALE = 2
HOIST_TRAVEL = (0, 16000)
PLOT_SETTINGS = {"value-axis": {"scale-mode": CUSTOM_SCALE, "scale-min": HOIST_TRAVEL[0],
                                "scale-max": HOIST_TRAVEL[1]}}
GAUGE_SETTINGS = {"axis": {"scale-mode": CUSTOM_SCALE, "scale-min": 0, "scale-max": 1000}}
# The page's single element (4 x 4 cells) sizes the texts of every element
# and the plot's legend entries. The plot and the gauge take their default
# spans, 4 x 3 and 2 x 4 single elements: the gauge's header, unit and value
# take one single element's height, its dial the other three, and the
# plot's legend one single element's width beside a curve area three wide.
# The value display is two single elements wide.
SINGLE_ELEMENT = 4
PAGE_INFO = {
    "global": {"name": "Hoist 3", "description": "Position and load of Hoist 3", "background": ""},
    "layout": {
        "columns": 24,
        "rows": 16,
        "single-element-columns": SINGLE_ELEMENT,
        "single-element-rows": SINGLE_ELEMENT,
        "custom-size": False,
    },
}

show = {
    "show_settings": {
        "name": "3D Demo",
        "show-type": "object",
        "logic-module": True,
        "time-module": True,
    },
    "items": {
        "devices": [device(i, "Hoist %d" % (i + 1)) for i in range(4)],
        "constructs": [
            construct(0, "Truss", (0, 4000, 3000),
                      [mesh_object(0x21, "Truss Bar", TRUSS_MESH, "#c8ccd2", deform=(14, 0.5, 0.5))]),
            construct(1, "Border", (0, 1000, 6000),
                      [mesh_object(0x22, "Border Cloth", CUBE_MESH, "#8c2a44", deform=(12, 3, 0.1))]),
            construct(2, "Box Load", (-5000, -3000, 1000),
                      [mesh_object(0x23, "Box", CUBE_MESH, "#d0402b", deform=(2, 2, 2))]),
            construct(3, "Drum Load", (5000, -3000, 1200),
                      [mesh_object(0x24, "Drum", CYLINDER_MESH, "#2e86d1", deform=(1, 2.4, 1))]),
        ],
        "scenicobjects": [
            {
                "name": "Default Scenery",
                "uuid": demo_uuid(0x31),
                "meshobject": [
                    {
                        "uuid": demo_uuid(0x32),
                        "name": "Default Top Light",
                        "mesh-positionz": 100000.0,
                        "light-colour": "#ffffff",
                        "light-intensity": 1.0,
                    },
                    {
                        "uuid": demo_uuid(0x33),
                        "name": "Default Stage Floor",
                        "mesh": text(STAGE_FLOOR_MESH),
                        "material-type": "texture",
                        "material-texture": text(STAGE_FLOOR_IMAGE),
                    },
                ],
            },
            {
                "name": "Tree",
                "uuid": demo_uuid(0x34),
                "positionx": -9000,
                "positiony": 5000,
                "meshobject": [
                    mesh_object(0x35, "Trunk", CYLINDER_MESH, "#7e5b3a", deform=(0.35, 2, 0.35),
                                position=(0, 0, 1000)),
                    mesh_object(0x36, "Crown", CONE_MESH, "#3f9d42", deform=(2.5, 4, 2.5),
                                position=(0, 0, 4000)),
                    mesh_object(0x37, "Moon", SPHERE_MESH, "#f4f1de", deform=(1.2, 1.2, 1.2),
                                position=(18000, 1000, 14000)),
                ],
            },
        ],
        "groups": [
            {
                "name": "Upstage Pair",
                "uuid": demo_uuid(0x38),
                "tolerance": 300,
                "overload": 2000,
                "underload": -1,
                "active": True,
                "devices": [HOISTS[0], HOISTS[1]],
            }
        ],
    },
    "simple_cue": {
        "cues": [
            # A chain: each cue's only child plays when it is done.
            cue(0x51, "Act 1: Fly Out Truss and Border", None, 0, [target(0, 9000), target(1, 9000)],
                autorun=True),
            cue(0x52, "Loads Up", 0x51, 0, [target(2, 6000), target(3, 8000, delay=1)], autorun=True),
            cue(0x53, "Loads Down", 0x52, 0, [target(2, 0), target(3, 0)]),
            cue(0x54, "Reset", None, 1, [target(0, 0), target(1, 0), target(2, 0), target(3, 0)]),
        ]
    },
    "time_cue": {
        "stores": [
            {
                "name": "Scene Change",
                "uuid": demo_uuid(0x61),
                "cues": [
                    cue(0x62, "Box Up", None, 0, [target(2, 5000)], time="00:00:00.000"),
                    cue(0x63, "Drum Up", None, 1, [target(3, 3000)], time="00:00:04.000"),
                    cue(0x64, "Box Down", None, 2, [target(2, 1000)], time="00:00:10.000"),
                ],
            }
        ]
    },
    "playback_holder": {
        "playbacks": [
            {"id": 1, "master-cue": demo_uuid(0x51)},
            {"id": 2, "master-cue": demo_uuid(0x54)},
            {"id": 3, "master-cue": demo_uuid(0x61)},
        ]
    },
    "panel_display": {
        "indicators": [
            indicator(POSITION_INDICATOR, "Hoist 3 Position", "mm", "position", 4000),
            indicator(LOAD_INDICATOR, "Hoist 3 Load", "kg", "weight", 500),
        ]
    },
    "keypad": {
        "buttons": [
            {
                "name": "Go Act 1",
                "display-name": "Go Act 1",
                "hotkey": "g",
                "enable-name": True,
                "enable-display": True,
                "uuid": demo_uuid(0x71),
                "output": {
                    "type": "playback",
                    "id": target_id(index=1),
                    "variable": "play-and-pause",
                    "value": 0,
                },
            }
        ]
    },
    "dashboard": {
        "name": "3D Demo",
        "creation-date": "2026-12-27",
        "modification-date": "2026-12-27",
        "pages": [
            {
                "page-info": PAGE_INFO,
                "page-elements": dict(
                    PAGE_INFO,
                    elements=[
                        element("Plot - Graphs Y=f(t)", (0, 0, 16, 12), POSITION_INDICATOR, "Hoist 3 Position",
                                PLOT_SETTINGS),
                        element("Value - Gauge Radial", (16, 0, 8, 16), LOAD_INDICATOR, "Hoist 3 Load",
                                GAUGE_SETTINGS),
                        element("Value - Display", (0, 12, 8, 4), POSITION_INDICATOR, "Hoist 3 Position"),
                    ],
                ),
            }
        ],
    },
}

with open(os.path.join(HERE, "demo3d.kx"), "w", encoding="utf-8") as out:
    json.dump(show, out, indent=4)
    out.write("\n")
