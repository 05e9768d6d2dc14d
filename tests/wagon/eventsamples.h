/*
 * Builds protobuf error messages through descriptors and reflection, so a caller needs only an
 * integer. A table made once on first use pairs each oneof member with the top message that
 * carries it. event() picks a row by index, creates the top message, selects the member through
 * reflection and hands the resulting submessage to fill(), which finds the concrete type and
 * writes values computed from the number. Nothing but that constant table is shared between calls,
 * so the same index gives the same content again.
 */
#pragma once

// Wagon error events of every kind of the six event files, with values
// that differ from event to event, for the peer tests and the benchmark.
// Plain C++ (no Qt).

#include "AxisErrors.pb.h"
#include "ControllerSystemErrors.pb.h"
#include "IOEntityErrors.pb.h"
#include "MasterErrors.pb.h"
#include "ObjectErrors.pb.h"
#include "ServerErrors.pb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace EventSamples {

using namespace dornbeck::protobuf;
using google::protobuf::Message;

// One kind of event: a member of the oneof of a top message (for a master
// error, a member of its EtherCAT error).
struct Kind
{
    // Type that event() instantiates. For a master error it is not the type that declares
    // `member`, which belongs to the nested EtherCAT error.
    const google::protobuf::Descriptor *top;
    // Must be a message-typed field, because event() opens it with MutableMessage().
    const google::protobuf::FieldDescriptor *member;
};

// The position in this list is what an event index selects: first the order of the add() calls,
// then the field order within each oneof. Reordering either changes which kind an index yields.
inline const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> all = [] {
        std::vector<Kind> list;
        const auto add = [&list](const google::protobuf::Descriptor *top,
                                 const google::protobuf::Descriptor *holder) {
            // Every holder passed in needs a oneof named "type"; the lookup returns null for an
            // unknown name and the loop uses the result directly.
            const google::protobuf::OneofDescriptor *oneof = holder->FindOneofByName("type");
            for (int i = 0; i < oneof->field_count(); ++i)
                list.push_back({top, oneof->field(i)});
        };
        add(AxisError::descriptor(), AxisError::descriptor());
        add(ControllerSystemError::descriptor(), ControllerSystemError::descriptor());
        add(LockError::descriptor(), LockError::descriptor());
        add(LiftError::descriptor(), LiftError::descriptor());
        // The only row source where top and holder differ: the members come from EtherCATError,
        // and event() steps down into that submessage before using them.
        add(MasterError::descriptor(), EtherCATError::descriptor());
        add(ObjectError::descriptor(), ObjectError::descriptor());
        add(ServerError::descriptor(), ServerError::descriptor());
        return list;
    }();
    return all;
}

// The number of different kinds that event() makes.
inline int kindCount()
{
    // Signed on purpose of the arithmetic in event(), where an int index is divided by it.
    return int(kinds().size());
}

// Each reading in turn absent, present and false, present and true.
template <typename M> void fillBrakes(M &m, int n)
{
    // The remainder picks the state: 0 leaves the reading unset, 1 stores false, 2 stores true.
    // With n = 1, gap 1 is false, gap 2 is true, relay 1 is absent and relay 2 is false.
    if (n % 3 > 0)
        m.mutable_brake_gap_1_open()->set_value(n % 3 == 2);
    if ((n + 1) % 3 > 0)
        m.mutable_brake_gap_2_open()->set_value((n + 1) % 3 == 2);
    if ((n + 2) % 3 > 0)
        m.mutable_brake_relay_1_open()->set_value((n + 2) % 3 == 2);
    // Same phase as gap 1, since four readings share three states.
    if (n % 3 > 0)
        m.mutable_brake_relay_2_open()->set_value(n % 3 == 2);
}

template <typename M> void fillDriveUnits(M &m, int n)
{
    // Numbers and names are parallel lists, so both get one entry per pass. For n = 2 the numbers
    // run from 16 to 23 and the names from 2.0 to 2.7; the ranges of neighbouring n do not
    // overlap.
    for (int i = 0; i < 8; ++i) {
        m.add_drive_units(std::uint32_t(n * 8 + i));
        // The two escaped bytes are one UTF-8 character, ü, so the name is a byte longer than its
        // character count.
        m.add_drive_units_name("Fahrwerk " + std::to_string(n) + "." + std::to_string(i) + " \xC3\xBC");
    }
}

// Fills the event message of a kind with values derived from n; kinds
// without fields are left empty.
inline void fill(Message *event, int n)
{
    // Steps of one eighth are exact in binary floating point: n = 3 gives 0.375 without rounding.
    const float f = 0.125f * float(n);
    // The chain selects by the concrete generated type. A type without a branch falls through
    // untouched, yet stays selected in its oneof because event() has already opened it.
    if (auto *e = dynamic_cast<LimitReached *>(event)) {
        e->set_limit_type(LimitReached_LimitType(n % 5));
    } else if (auto *e = dynamic_cast<ForbiddenTargetVelocity *>(event)) {
        e->set_state(ForbiddenTargetVelocity_State(n % 5));
    } else if (auto *e = dynamic_cast<UnderloadDetected *>(event)) {
        // Indices lie 100 apart: n = 7 gives 7, 107 and 207.
        for (int i = 0; i < 3; ++i)
            e->add_load_cell_index(std::uint32_t(n + 100 * i));
    } else if (auto *e = dynamic_cast<OverloadDetected *>(event)) {
        for (int i = 0; i < 3; ++i)
            e->add_load_cell_index(std::uint32_t(n + 100 * i));
    } else if (auto *e = dynamic_cast<UnsynchronizedEncoders *>(event)) {
        e->set_encoderpositioninaxisscale(f);
        e->set_drivepositioninaxisscale(f + 2.5f);
        // Equals encoder minus drive position: n = 4 gives 0.5 - 3.0 = -2.5.
        e->set_positiondifference(-2.5f);
    } else if (auto *e = dynamic_cast<BrakesOpenBeforeReset *>(event)) {
        // The brake messages have equally named accessors but no common base that declares them,
        // hence a template called from separate branches.
        fillBrakes(*e, n);
    } else if (auto *e = dynamic_cast<BrakeTimeoutDuringDisable *>(event)) {
        fillBrakes(*e, n);
    } else if (auto *e = dynamic_cast<BrakeTimeoutDuringEnable *>(event)) {
        fillBrakes(*e, n);
    } else if (auto *e = dynamic_cast<BrakesOpenWhileDisabled *>(event)) {
        fillBrakes(*e, n);
    } else if (auto *e = dynamic_cast<BrakesClosedWhileEnabled *>(event)) {
        fillBrakes(*e, n);
    } else if (auto *e = dynamic_cast<LockGeneralError *>(event)) {
        e->set_description("Riegel " + std::to_string(n) + " klemmt");
    } else if (auto *e = dynamic_cast<LiftGeneralError *>(event)) {
        // The literal is split after the escape because b and e are hex digits; joined up, they
        // would be read as part of the \xBC escape.
        e->set_description("Hub " + std::to_string(n) +
                           " \xC3\xBC"
                           "berlastet");
    } else if (auto *e = dynamic_cast<LockBusy *>(event)) {
        e->set_reason(LockBusy_Reason(n % 3));
    } else if (auto *e = dynamic_cast<LiftBusy *>(event)) {
        e->set_reason(LiftBusy_Reason(n % 3));
    } else if (auto *e = dynamic_cast<MasterNodeCountMismatch *>(event)) {
        // Stays within 0 to 39 and so cannot equal the expected 40, which keeps the event a real
        // mismatch.
        e->set_nr_of_found_slaves(std::uint32_t(n % 40));
        e->set_nr_of_expected_slaves(40);
    } else if (auto *e = dynamic_cast<CoEEmergency *>(event)) {
        e->set_node_name("EL7211 " + std::to_string(n));
        e->set_station_address(std::uint32_t(1000 + n));
        e->set_error_code(0x8130);
        e->set_error_register(0x11);
        e->set_data("00 11 22 33 44");
        e->set_overflow_occured(n % 2 == 0);
    } else if (auto *e = dynamic_cast<ESCDiagnostics *>(event)) {
        e->set_node_name("EK1100 " + std::to_string(n));
        e->set_station_address(std::uint32_t(1000 + n));
        e->mutable_dl_status()->set_physicallinkport0(true);
        e->mutable_dl_status()->set_loopclosedport3(n % 2 == 0);
        e->mutable_rx_error_counter()->set_crcerrorcounterport1(std::uint32_t(n));
        e->mutable_rx_error_counter()->set_physicalinterfaceerrorcounterport2(300);
        e->mutable_forwarding_rx_error_counter()->set_forwardedcrcerrorcounterport3(std::uint32_t(n % 7));
        e->mutable_lost_link_counter()->set_lostlinkcounterport0(2);
    } else if (auto *e = dynamic_cast<DuFollowingError *>(event)) {
        fillDriveUnits(*e, n);
    } else if (auto *e = dynamic_cast<DuParked *>(event)) {
        fillDriveUnits(*e, n);
    } else if (auto *e = dynamic_cast<DuLiftError *>(event)) {
        fillDriveUnits(*e, n);
    } else if (auto *e = dynamic_cast<SynchronizationError *>(event)) {
        e->set_size(f);
    } else if (auto *e = dynamic_cast<InvalidMovePreCondition *>(event)) {
        e->set_source(InvalidMovePreCondition_Source(n % 3));
    } else if (auto *e = dynamic_cast<StandstillMonitorDUAxisMoved *>(event)) {
        // Number and name use the same remainder and therefore agree: n = 18 gives unit 2, axis 0
        // and "Fahrwerk 2".
        e->set_drive_unit(n % 16);
        e->set_axis(n % 3);
        e->set_drive_unit_name("Fahrwerk " + std::to_string(n % 16));
    } else if (auto *e = dynamic_cast<StandstillMonitorDUEncoderMoved *>(event)) {
        e->set_drive_unit(n % 16);
        e->set_drive_unit_name("Fahrwerk " + std::to_string(n % 16));
    } else if (auto *e = dynamic_cast<HomingFailed *>(event)) {
        // Here the units are given as names, not numbers, and are the same for every n.
        for (int i = 0; i < 8; ++i)
            e->add_drive_units("Fahrwerk " + std::to_string(i));
    } else if (auto *e = dynamic_cast<DriveUnitEncoderCalibrationRecommended *>(event)) {
        e->set_drive_unit(n % 16);
        e->set_drive_unit_name("Fahrwerk " + std::to_string(n % 16));
        // Grows with n and exceeds the threshold of 4.0 from n = 33 (4.125) on.
        e->set_current_value(f);
        e->set_threshold_value(4.0f);
    } else if (auto *e = dynamic_cast<PSUMonitorTriggered *>(event)) {
        e->set_state(PSUMonitorTriggered_State(n % 3));
    }
}

// Event `index`: every kind in turn (index modulo kindCount()), as its top
// message.
inline std::unique_ptr<Message> event(int index)
{
    // The index must not be negative: the remainder would keep the sign and turn into a huge
    // subscript in the cast.
    const Kind &kind = kinds()[std::size_t(index % kindCount())];
    // The factory keeps the prototype; New() returns a separate heap object that the caller must
    // own, hence the unique_ptr.
    std::unique_ptr<Message> top(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(kind.top)->New());
    Message *holder = top.get();
    // Moves holder to the nested message, as the member of a master row is a field of that type.
    // The pointer stays valid because top owns the submessage.
    if (auto *master = dynamic_cast<MasterError *>(holder)) {
        master->set_master_name("EtherCAT master " + std::to_string(index % 3));
        holder = master->mutable_ethercat_error();
    }
    // Holder must be of the type that declares the member. MutableMessage() sets the oneof case
    // even if fill() then writes nothing. Adding 1 makes n start at 1, so the first event does not
    // get f = 0.
    fill(holder->GetReflection()->MutableMessage(holder, kind.member), index + 1);
    return top;
}

} // namespace EventSamples
