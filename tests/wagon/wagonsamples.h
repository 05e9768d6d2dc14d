/*
 * Builds protobuf messages from plain arguments, with no randomness, clock or shared state, so
 * equal arguments give equal field values and a test can call a builder again to get its expected
 * message. The cabinet builder turns an index into one entry, and the configuration builder calls
 * it for consecutive indexes and adds a line map made from its group, line and track counts. The
 * reflector builder stands apart and makes a separate message. Each result is returned by value
 * and belongs to the caller, and the functions are inline so that several sources can include
 * them.
 */
#pragma once

// Wagon messages with every cabinet kind and model, for the tests, the host
// program and the benchmark. Plain C++ (the host program uses no Qt).

#include "ReflectorMap.pb.h"
#include "WagonConfiguration.pb.h"

#include <string>

namespace WagonSamples {

using namespace dornbeck::protobuf;

// The number of different cabinet entries that cabinet() makes.
constexpr int cabinetKinds = 23;

// Cabinet entry `index`: every kind and model in turn (index modulo
// cabinetKinds), with values that differ from entry to entry.
inline Cabinet cabinet(int index)
{
    Cabinet c;
    const int n = index + 1;
    // Quarter steps have an exact binary form, so moderate values can be compared with == after a
    // round trip: index 6 gives n = 7 and f = 1.75.
    const float f = 0.25f * float(n);
    // Calling this already makes the nested messages present, since a mutable_ accessor creates
    // what it returns. It must therefore run only in the cases that want this cabinet.
    auto velmar = [&]() { return c.mutable_control_cabinet()->mutable_dk832_4410_velmar_control_cabinet(); };
    // The labels 0 to 21 and the default make up the 23 kinds. A new case needs cabinetKinds
    // raised with it; a case 22 alone would take the only index left to the default.
    switch (index % cabinetKinds) {
    case 0: {
        ControlCabinet *cc = c.mutable_control_cabinet();
        cc->set_plain_cabinet(true);
        auto *kelo = cc->mutable_kelo_navigator_configuration();
        kelo->set_angle_offset_deg(f);
        kelo->set_stop_on_navigation_lost_time(500);
        for (int i = 0; i < 2; ++i) {
            auto *scanner = kelo->add_scanner();
            scanner->set_x_position_mm(100.0f * float(i + 1));
            scanner->set_y_position_mm(-50.0f);
            scanner->set_phi_position_deg(180.0f * float(i));
        }
        auto *master = cc->mutable_master_slave_configuration()->mutable_master();
        for (int i = 0; i < 2; ++i) {
            auto *slave = master->add_slave();
            slave->set_slave_address("127.0.0." + std::to_string(i + 2));
            slave->set_name_int("slave-" + std::to_string(i));
            slave->set_name_ext("Bühne " + std::to_string(i));
            slave->mutable_offset()->set_x_offset(-n);
            slave->mutable_offset()->set_phi_offset(90);
        }
        break;
    }
    case 1: {
        ControlCabinet *cc = c.mutable_control_cabinet();
        cc->mutable_dk807_4410_harlind_control_cabinet()->set_type(
            ControlCabinet_HarlindConfiguration::SIMULATE_BR_IO_NO_ANYBUSES);
        auto *slave = cc->mutable_master_slave_configuration()->mutable_slave();
        slave->set_master_address("127.0.0.1");
        slave->set_name_int("wagon-" + std::to_string(n));
        slave->set_name_ext("Wagen " + std::to_string(n));
        break;
    }
    case 2:
        // No field is set: the accessor alone marks the disc as present, so this entry covers an
        // empty submessage.
        velmar()->mutable_velmar_revolve_disc();
        break;
    case 3: {
        auto *stage = velmar()->mutable_velmar_revolve_stage();
        // Index 3 gives own id 4 and siblings 5 and 6, so the stage is never its own sibling.
        // Protobuf leaves the order of map entries open, so compare the parsed map rather than
        // serialized bytes.
        stage->set_own_id(std::uint32_t(n));
        (*stage->mutable_sibling())[std::uint32_t(n + 1)] = "outer ring";
        (*stage->mutable_sibling())[std::uint32_t(n + 2)] = "mittlerer Ring";
        stage->mutable_single_handcontrol_positions()->set_x_start_position(-5);
        stage->mutable_single_handcontrol_positions()->set_x_end_position(5000);
        stage->mutable_multi_handcontrol_positions()->set_y_start_position(-100);
        stage->mutable_multi_handcontrol_positions()->set_y_end_position(100);
        stage->mutable_multi_handcontrol_offsets()->set_y_offset(n);
        break;
    }
    case 4: {
        auto *side = velmar()->mutable_velmar_side_stage();
        side->set_basement_wagon(true);
        side->mutable_single_handcontrol_positions()->set_y_end_position(n);
        break;
    }
    case 5:
        velmar()->mutable_standard_wagon();
        // The accessor returns the control cabinet that velmar() has just created, so the flag
        // joins the wagon set above.
        c.mutable_control_cabinet()->set_simulate_bus(true);
        break;
    case 6: {
        DriveUnit *du = c.mutable_drive_unit();
        du->set_du_id(n);
        du->mutable_du_61_12()->set_x_position(f);
        du->mutable_du_61_12()->set_homing_offset(-f);
        du->mutable_du_61_12()->set_encoder_missing(true);
        break;
    }
    case 7:
        c.mutable_drive_unit()->set_du_id(n);
        c.mutable_drive_unit()->mutable_du_61_08()->set_drive1_missing(true);
        break;
    case 8:
        c.mutable_drive_unit()->set_du_id(n);
        c.mutable_drive_unit()->mutable_du_832_4130()->set_radius(f);
        c.mutable_drive_unit()->mutable_du_832_4130()->set_drive2_missing(true);
        break;
    case 9:
        c.mutable_drive_unit()->set_du_id(n);
        c.mutable_drive_unit()->mutable_du_73_14()->set_y_position(f);
        break;
    case 10:
    case 11:
    case 12: {
        DriveUnit *du = c.mutable_drive_unit();
        du->set_du_id(n);
        // Only the chosen branch is evaluated, so just one of the three units is created. The
        // remainder is tested, not the index, because later rounds come here too: 33 % 23 = 10.
        DriveUnit_DUAConfiguration *dua = index % cabinetKinds == 10   ? du->mutable_du_47_12()
                                          : index % cabinetKinds == 11 ? du->mutable_du_47_03()
                                                                       : du->mutable_du_47_05();
        dua->set_x_position(f);
        dua->set_phi_position(-f);
        // Keeps amplifiers within 1 to 4 and channels within 1 to 2: index 10 has n = 11, giving
        // amplifier 4 and channel 2.
        dua->set_amplifier_id(n % 4 + 1);
        dua->set_channel_id(n % 2 + 1);
        break;
    }
    case 13:
        c.mutable_line_sensor()->set_name("L" + std::to_string(n));
        c.mutable_line_sensor()->mutable_dk807_4920_inductive()->set_x_direction(1.0f);
        break;
    case 14:
        c.mutable_line_sensor()->set_name("Linie " + std::to_string(n) + " – vorn");
        c.mutable_line_sensor()->mutable_dk832_4170_magnetic()->set_skip_in_navigation(true);
        break;
    case 15: {
        auto *te = c.mutable_translation_encoder_cabinet()->mutable_dk807_4630_friction_encoder_system();
        te->set_x_encoder(TranslationEncoderCabinet_StandardConfiguration::ENCODER_2);
        te->set_y_encoder_reversed(true);
        te->set_x_wheel_diameter(f);
        break;
    }
    case 16:
        c.mutable_translation_encoder_cabinet()
            ->mutable_dk832_4150_friction_encoder_system()
            ->set_y_wheel_diameter(f);
        break;
    case 17:
        c.mutable_rotation_encoder_cabinet()->mutable_dk832_xxxx_hollow_encoder_system()->set_reversed(true);
        break;
    case 18:
        c.mutable_charger_cabinet()->set_dk807_4580_charger(true);
        break;
    case 19:
        c.mutable_charger_cabinet()->set_dk832_4190_charger(false);
        break;
    case 20:
        c.mutable_lock_cabinet()->mutable_dk832_4260_velmar_lock_cabinet()->set_type(
            LockCabinet_VelmarConfiguration::REVOLVE_STAGE_MIDDLE);
        break;
    case 21:
        // Not wrapped as in the drive units above: index 21 gives 22, and the id grows with the
        // index.
        c.mutable_amplifier_cabinet()->set_amplifier_id(n);
        c.mutable_amplifier_cabinet()->set_channel_2_offline(true);
        break;
    default:
        // Sets the comment and no cabinet at all, so readers meet an entry without a kind. The
        // umlaut also takes more than one byte in UTF-8.
        c.set_cabinet_comment("Kabinett " + std::to_string(n) + ": geprüft");
        break;
    }
    return c;
}

// A line map of `groups` groups of `lines` lines each and `tracks` x and
// `tracks` y tracks.
inline LineMap lineMap(int groups, int lines, int tracks)
{
    LineMap map;
    for (int g = 0; g < groups; ++g) {
        LineMap_LineGroup *group = map.add_group();
        group->set_name("Gruppe " + std::to_string(g));
        for (int l = 0; l < lines; ++l) {
            LineMap_LineConfiguration *line = group->add_line();
            line->mutable_start_p()->set_x(float(g));
            line->mutable_start_p()->set_y(float(l) * 0.5f);
            line->mutable_end_p()->set_x(float(g) + 10.0f);
            line->mutable_end_p()->set_y(float(l) * 0.5f);
            line->set_use_line_overlap(l % 2 == 0);
        }
    }
    for (int t = 0; t < tracks; ++t) {
        map.add_virtual_x_track(0.125f * float(t));
        // Track 0 is -0.0, which equals 0 in a comparison but differs in its bits.
        map.add_virtual_y_track(-0.5f * float(t));
    }
    // Set even when all counts are zero, so the map is never an empty message.
    map.mutable_line_offset()->set_x(1.5f);
    map.mutable_line_offset()->set_y(-2.5f);
    return map;
}

// A configuration of `cabinets` entries (every kind and model in turn) and
// a line map.
inline Configuration configuration(int cabinets, int groups, int lines, int tracks)
{
    Configuration config;
    // Fewer than 23 entries leave out the later kinds; entry 23 starts over with kind 0 but with n
    // = 24.
    for (int i = 0; i < cabinets; ++i)
        *config.add_cabinet() = cabinet(i);
    *config.mutable_line_map() = lineMap(groups, lines, tracks);
    return config;
}

// A reflector map of `count` reflectors of every status and type.
inline Reflectors reflectors(int count)
{
    Reflectors map;
    map.set_version("Karte 2026-12 ü");
    for (int i = 0; i < count; ++i) {
        Reflector *r = map.add_reflector();
        // Not wrapped at a full turn: reflector 24 gets 360.
        r->set_orientation(float(i * 15));
        r->set_x(float(i) * 100.0f);
        r->set_y(-float(i) * 50.0f);
        // Width 0 falls on the same reflectors as type 0, since both follow i % 3.
        r->set_width(i % 3 == 0 ? 0.0f : 80.0f);
        // The casts take 0 to 4 and 0 to 2 as enum numbers unchecked, so they depend on the
        // numbering in the schema. As 5 and 3 share no factor, 15 reflectors cover every pairing;
        // reflector 7 has status 2 and type 1.
        r->set_status(Reflector_Status(i % 5));
        r->set_type(Reflector_Type(i % 3));
    }
    return map;
}

} // namespace WagonSamples
