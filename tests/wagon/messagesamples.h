/*
 * Composes two large protobuf messages from fixed constants and loop counters. status() and
 * queue() are independent of each other, keep no state and return the message by value, so equal
 * arguments give equal content. Their parameters set the number of repeated and map entries and
 * thus the message size; a count of zero leaves the matching part empty. setPose() serves the
 * poses within a status.
 */
#pragma once

// Full-size wagon protocol messages for the tests and the benchmark: a
// status confirmation as a polled wagon sends it and a queue of mixed
// segments as an application composes it. Plain C++ (no Qt).

#include "ClientWagonMessages.pb.h"
#include "PlaybackWagonMessages.pb.h"

#include <string>

namespace MessageSamples {

using namespace kd::dornbeck::client_server_messages;

// Each coordinate is a submessage of its own, and the mutable accessor creates it. A coordinate of
// 0 is therefore present with value 0, which differs from one that was not set.
inline void setPose(PositionCoordinate *c, float x, float y, float phi)
{
    c->mutable_x()->set_value(x);
    c->mutable_y()->set_value(y);
    c->mutable_phi()->set_value(phi);
}

// A status confirmation with every field: `driveUnits` drive units of
// `axes` axes each, line and laser navigation with `reflections`
// reflections per scanner, a queue status and lift and lock maps of
// `liftsAndLocks` entries each.
inline WagonStatusCnf status(int driveUnits = 4, int axes = 2, int reflections = 50, int liftsAndLocks = 4)
{
    WagonStatusCnf s;
    // The enumerators are combined with OR, so this one integer field carries several flags at
    // once.
    s.set_status(WagonStatusCnf::WAGON_OK | WagonStatusCnf::INITIALIZED | WagonStatusCnf::HOMED |
                 WagonStatusCnf::ENABLED | WagonStatusCnf::MOVING);
    s.set_estop_status(WagonStatusCnf::ESTOP_RADIO_ALIVE);
    setPose(s.mutable_actual_position(), 1500.0f, -2000.0f, 1.5707964f);
    s.mutable_actual_velocity()->mutable_x()->set_value(250.0f);
    // Setting 0 still makes y present, as in setPose().
    s.mutable_actual_velocity()->mutable_y()->set_value(0.0f);
    s.mutable_actual_velocity()->mutable_phi()->set_value(0.01f);
    for (int d = 0; d < driveUnits; ++d) {
        WagonStatusCnf_DriveUnitStatus *unit = s.add_drive_unit_status();
        unit->set_angle(0.5f * float(d));
        // The last unit is the disabled one: unit 3 of the default 4, or the only unit when
        // driveUnits is 1.
        unit->set_disabled(d == driveUnits - 1);
        for (int a = 0; a < axes; ++a) {
            // The subscript inserts a default entry under a new key and returns a reference to it,
            // which the lines below fill in. Axis 0 is "drive", axis 1 "steer1", axis 2 "steer2",
            // so keys within a unit are distinct and no axis overwrites another.
            WagonStatusCnf_DriveUnitStatus_AxisStatus &axis =
                (*unit->mutable_axis_status())[a == 0 ? "drive" : "steer" + std::to_string(a)];
            axis.set_state(WagonStatusCnf_DriveUnitStatus_AxisStatus::READY);
            axis.set_voltage(48.0f + float(a));
            // Depends on the unit, not the axis: the default four units get 2.5, 5, 7.5 and 10.
            axis.set_current(2.5f * float(d + 1));
            // Only the second axis carries an emergency code, so with two or more axes each unit
            // has both the present and the absent case. With one axis no code appears.
            if (a == 1)
                axis.mutable_emergency_code()->set_value(0x8110u);
        }
    }
    setPose(s.mutable_wagon_offset(), 10.0f, 0.0f, 0.0f);
    s.mutable_comm_status()->set_level(WagonStatusCnf_CommunicationStatus::CONTROLLER_COMMUNICATING);
    s.mutable_comm_status()->set_packet_loss(3);
    s.set_battery_voltage(51.2f);
    s.set_version("wagon 4.2.1");
    s.mutable_current_owner()->set_client_name("desk 1");
    s.mutable_current_owner()->set_playback_name("playback A");
    s.set_pressure(6.5f);
    s.set_following_error(0.25f);
    WagonStatusCnf_QueStatus *queue = s.mutable_que_status();
    queue->set_nr_of_segments(120);
    queue->set_current_segment_id(17);
    queue->set_progress(42);
    // The reverse and forward positions enclose the actual position set above: x is 1000 and 2000
    // around 1500, with the same y.
    setPose(queue->mutable_reverse_position(), 1000.0f, -2000.0f, 1.5f);
    setPose(queue->mutable_forward_position(), 2000.0f, -2000.0f, 1.5f);
    WagonStatusCnf_NavigationStatus *navigation = s.mutable_navigation_status();
    // x, y and phi each get a different state, so a mix-up of the three fields shows.
    navigation->mutable_line_status()->set_x_status(WagonStatusCnf_LineNavigationStatus::GOOD_NAVIGATION);
    navigation->mutable_line_status()->set_y_status(WagonStatusCnf_LineNavigationStatus::DEAD_RECKONING);
    navigation->mutable_line_status()->set_phi_status(WagonStatusCnf_LineNavigationStatus::POOR_NAVIGATION);
    WagonStatusCnf_LaserNavigationStatus *laser = navigation->mutable_laser_status();
    laser->set_d_x(0.5f);
    laser->set_d_y(-0.25f);
    laser->set_d_phi(0.001f);
    laser->set_performance_status(1);
    laser->set_innovation_score(80);
    laser->set_constellation_score(90);
    laser->set_association_score(70);
    laser->set_heading_offset_1(0.02f);
    laser->set_heading_offset_2(-0.03f);
    // Counts both scanners, each of which gets `reflections` entries below: 50 gives 100 here and
    // 50 associations.
    laser->set_reflections_per_rev(2 * unsigned(reflections));
    laser->set_associations_per_rev(unsigned(reflections));
    for (int scanner = 0; scanner < 2; ++scanner) {
        for (int r = 0; r < reflections; ++r) {
            // Only the chosen branch runs, so each pass appends one entry to one list. Both lists
            // end up with the same values, as nothing below depends on the scanner.
            WagonStatusCnf_LaserReflection *reflection =
                scanner == 0 ? laser->add_scanner1_reflections() : laser->add_scanner2_reflections();
            reflection->set_status(unsigned(r % 3));
            // Falls from 100 to 51 with the default 50 reflections. Beyond 101 reflections the
            // difference turns negative and wraps in the unsigned conversion.
            reflection->set_innovation_score(unsigned(100 - r));
            reflection->set_bearing(0.0625f * float(r));
            reflection->set_sub_trend(0.5f);
            reflection->set_intensity(unsigned(200 + r));
            // Steps of 37 make each range distinct: entry 49 has 1000 + 1813 = 2813.
            reflection->set_range(unsigned(1000 + 37 * r));
            reflection->set_reflector_index(unsigned(r));
        }
    }
    laser->set_version("nav 1.9");
    // Even entries are lowered and closed, odd ones raised and open, so two entries cover both
    // states. These are protobuf maps, whose serialised order is not fixed; compare parsed
    // messages, not bytes.
    for (int i = 0; i < liftsAndLocks; ++i) {
        (*s.mutable_lift_states())["lift " + std::to_string(i)] =
            i % 2 ? WagonStatusCnf::LIFT_RAISED : WagonStatusCnf::LIFT_LOWERED;
        (*s.mutable_lock_states())["lock " + std::to_string(i)] =
            i % 2 ? WagonStatusCnf::LOCK_OPEN : WagonStatusCnf::LOCK_CLOSED;
    }
    return s;
}

// A queue of `count` segments cycling through the five kinds, with ids and
// values that differ from segment to segment.
inline SetQueModeReq queue(int count)
{
    // With a count of zero the result still has the monitor flag and the group id, just no
    // segments.
    SetQueModeReq q;
    q.set_playbackmonitorenabled(true);
    q.set_wagongroupid(7);
    for (int i = 0; i < count; ++i) {
        SetQueModeReq_Segment *segment = q.add_segment();
        const float f = float(i);
        // Each segment gets exactly one kind of submessage, chosen by the remainder: i = 7 gives a
        // lift and lock segment with id 7.
        switch (i % 5) {
        // The braces limit the pointer to its case; without them later labels would jump past its
        // initialisation, which C++ rejects.
        case 0: {
            SetQueModeReq_WagonBezierSegment *bezier = segment->mutable_wagon_bezier_segment();
            bezier->set_segment_id(unsigned(i));
            // Four points per curve, shifted by the segment number: i = 5 gives x from 50 to 53
            // and y from -25 to -22.
            for (int p = 0; p < 4; ++p) {
                Bezier2dCoordinate *point = bezier->add_control_point();
                point->mutable_x()->set_value(f * 10.0f + float(p));
                point->mutable_y()->set_value(-f * 5.0f + float(p));
            }
            bezier->mutable_start_angle()->set_value(0.0f);
            bezier->mutable_end_angle()->set_value(1.5f);
            bezier->set_time(2.5f);
            bezier->set_ramp_up_time(0.5f);
            bezier->set_ramp_down_time(0.5f);
            break;
        }
        case 1: {
            SetQueModeReq_PointToPointSegment *move = segment->mutable_point_to_point_segment();
            move->set_segment_id(unsigned(i));
            move->set_direction(SetQueModeReq_PointToPointSegment::MOVE_ALONG_X);
            // The distance is 1000 in each such segment and only the start moves: i = 6 runs from
            // 6 to 1006.
            move->mutable_start_position()->set_value(f);
            move->mutable_end_position()->set_value(f + 1000.0f);
            move->set_speed(500.0f);
            move->set_acceleration(250.0f);
            move->set_deceleration(250.0f);
            move->mutable_end_angle()->set_value(0.0f);
            break;
        }
        case 2: {
            // Locks and lifts are separate maps keyed by name. The two lift entries need different
            // keys, or the second target would replace the first.
            SetQueModeReq_LiftLockSegment *liftLock = segment->mutable_lift_lock_segment();
            liftLock->set_segment_id(unsigned(i));
            (*liftLock->mutable_lock_targets())["front lock"] = SetQueModeReq_LiftLockSegment::OPEN;
            (*liftLock->mutable_lift_targets())["front lift"] = SetQueModeReq_LiftLockSegment::RAISE;
            (*liftLock->mutable_lift_targets())["rear lift"] = SetQueModeReq_LiftLockSegment::LOWER;
            break;
        }
        case 3:
            // Trigger segments carry the counter as trigger id instead of a segment id. Waiting
            // ones get 3, 8, 13 and causing ones 4, 9, 14, so no id occurs in both kinds.
            segment->mutable_wait_for_trigger_segment()->set_trigger_id(unsigned(i));
            break;
        // Reached only for remainder 4, since i starts at 0 and grows.
        default:
            segment->mutable_cause_trigger_segment()->set_trigger_id(unsigned(i));
            break;
        }
    }
    return q;
}

} // namespace MessageSamples
