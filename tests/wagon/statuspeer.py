#!/usr/bin/env python3
"""An independent writer of wagon status confirmations: the Python protobuf
runtime with modules generated from the project's schema files (their
folder on PYTHONPATH).

  statuspeer.py NAME   writes the binary of status confirmation NAME

Each sample sets exactly the fields its comment names.
"""
import sys

import ClientWagonMessages_pb2

Status = ClientWagonMessages_pb2.WagonStatusCnf
Axis = Status.DriveUnitStatus.AxisStatus


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def pose(coordinate, x, y, phi):
    coordinate.x.value = x
    coordinate.y.value = y
    coordinate.phi.value = phi


def full():
    """Every field of the record and of the log, with distinct values."""
    s = Status()
    s.status = 65559
    s.estop_status = 143
    pose(s.actual_position, 1500.0, -2000.0, 1.5)
    pose(s.actual_velocity, 250.0, -0.5, 0.25)
    unit = s.drive_unit_status.add()
    unit.angle = 0.5
    unit.disabled = True
    unit.axis_status["drive"].state = Axis.READY
    unit.axis_status["drive"].voltage = 48.5
    unit.axis_status["drive"].current = 2.5
    unit.axis_status["drive"].emergency_code.value = 0x8110
    unit.axis_status["steer"].state = Axis.ONLINE
    unit.axis_status["steer"].voltage = 47.0
    unit.axis_status["steer"].current = -1.25
    second = s.drive_unit_status.add()
    second.angle = -1.5
    pose(s.wagon_offset, 10.0, -20.0, 0.125)
    s.comm_status.level = Status.CommunicationStatus.CONTROLLER_COMMUNICATING
    s.comm_status.packet_loss = 3
    s.battery_voltage = 51.25
    s.version = "wagon 4.2.1 \u00e9"
    s.current_owner.client_name = "desk 1"
    s.current_owner.playback_name = "playback A"
    s.pressure = 6.5
    s.following_error = 0.375
    s.que_status.nr_of_segments = 120
    s.que_status.current_segment_id = 17
    s.que_status.progress = 42
    pose(s.que_status.reverse_position, 1000.0, -2000.0, 1.5)
    pose(s.que_status.forward_position, 2000.0, -3000.0, -1.5)
    line = s.navigation_status.line_status
    line.x_status = 4
    line.y_status = 2
    line.phi_status = 3
    laser = s.navigation_status.laser_status
    laser.d_x = 0.5
    laser.d_y = -0.25
    laser.d_phi = 0.125
    laser.performance_status = 1
    laser.innovation_score = 80
    laser.constellation_score = 90
    laser.association_score = 70
    laser.heading_offset_1 = 0.0625
    laser.heading_offset_2 = -0.03125
    laser.reflections_per_rev = 100
    laser.associations_per_rev = 60
    laser.version = "laser 2"
    reflection = laser.scanner1_reflections.add()
    reflection.status = 1
    reflection.bearing = 0.5
    s.lift_states["a"] = Status.LIFT_RAISED
    s.lock_states["k"] = Status.LOCK_OPEN
    return s.SerializeToString()


def empty():
    """The default reply: no field at all."""
    return Status().SerializeToString()


def only_status():
    """Only `status`, 65559 (WAGON_OK, INITIALIZED, HOMED, ENABLED,
    WAGON_EMERGENCY_STOPPED)."""
    s = Status()
    s.status = 65559
    return s.SerializeToString()


def only_x():
    """`actual_position` with only its x wrapper, 2.5."""
    s = Status()
    s.actual_position.x.value = 2.5
    return s.SerializeToString()


def zero_wrappers():
    """Present-zero wrappers beside absent ones: position x, y, phi present
    and 0; velocity present without wrappers; offset with phi only."""
    s = Status()
    pose(s.actual_position, 0.0, 0.0, 0.0)
    s.actual_velocity.SetInParent()
    s.wagon_offset.phi.value = -0.5
    return s.SerializeToString()


def drive_units():
    """Unit 0: axis A1 without an emergency code, A2 with a present 0, B
    with 0x8110, and state numbers outside the list; unit 1: disabled, no
    axes; unit 2: angle -1.5, one axis with the largest code."""
    s = Status()
    unit = s.drive_unit_status.add()
    unit.angle = 0.25
    unit.axis_status["A1"].state = Axis.ONLINE
    unit.axis_status["A1"].voltage = 48.0
    unit.axis_status["A1"].current = 1.5
    unit.axis_status["A2"].emergency_code.SetInParent()
    unit.axis_status["A2"].state = 7
    unit.axis_status["B"].emergency_code.value = 0x8110
    unit.axis_status["B"].state = -3
    second = s.drive_unit_status.add()
    second.disabled = True
    third = s.drive_unit_status.add()
    third.angle = -1.5
    third.axis_status["\u00fcber"].emergency_code.value = 0xFFFFFFFF
    return s.SerializeToString()


def repeated_axis_key():
    """One drive unit whose axis map carries key "A" twice: state 1 with
    voltage 10 and an emergency code, then state 2 with voltage 20 and no
    code (the later entry counts), written as raw map entries."""
    first = Status.DriveUnitStatus()
    first.axis_status["A"].state = 1
    first.axis_status["A"].voltage = 10.0
    first.axis_status["A"].emergency_code.value = 9
    second = Status.DriveUnitStatus()
    second.axis_status["A"].state = 2
    second.axis_status["A"].voltage = 20.0
    unit = first.SerializeToString() + second.SerializeToString()
    return b"\x22" + varint(len(unit)) + unit


def open_enums():
    """Enum numbers outside their lists: comm level 9, a negative axis state,
    line status 8, and every unnamed bit of both masks."""
    s = Status()
    s.status = 0xFFFFFFFF & ~0x37133F7
    s.estop_status = 0xFFFFFFFF & ~0x8F
    s.comm_status.level = 9
    s.drive_unit_status.add().axis_status["A"].state = -5
    s.navigation_status.line_status.x_status = 8
    return s.SerializeToString()


def empty_owner_and_queue():
    """`current_owner` and `que_status` present and empty, `comm_status`
    present and empty."""
    s = Status()
    s.current_owner.SetInParent()
    s.que_status.SetInParent()
    s.comm_status.SetInParent()
    return s.SerializeToString()


def queue_without_positions():
    """`que_status` with its three counters and no positions."""
    s = Status()
    s.que_status.nr_of_segments = 5
    s.que_status.current_segment_id = 2
    s.que_status.progress = 77
    return s.SerializeToString()


def navigation_empty():
    """`navigation_status` present without line and laser status."""
    s = Status()
    s.navigation_status.SetInParent()
    return s.SerializeToString()


def navigation_parts():
    """Line status alone present and empty; laser status with one score."""
    s = Status()
    s.navigation_status.line_status.SetInParent()
    s.navigation_status.laser_status.innovation_score = 12
    return s.SerializeToString()


SAMPLES = {
    "full": full,
    "empty": empty,
    "only-status": only_status,
    "only-x": only_x,
    "zero-wrappers": zero_wrappers,
    "drive-units": drive_units,
    "repeated-axis-key": repeated_axis_key,
    "open-enums": open_enums,
    "empty-owner-and-queue": empty_owner_and_queue,
    "queue-without-positions": queue_without_positions,
    "navigation-empty": navigation_empty,
    "navigation-parts": navigation_parts,
}


def main():
    sys.stdout.buffer.write(SAMPLES[sys.argv[1]]())


if __name__ == "__main__":
    main()
