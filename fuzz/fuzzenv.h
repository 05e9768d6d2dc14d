#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUuid>

class ShowData;

// Set-up shared by the fuzz targets: an application object, devices built
// with a simulator and no drive link (no thread, no connection), IO devices
// whose Modbus links never start their thread, an engine that never starts
// its thread, no default scenery, and no debug output (it would only slow
// the run). Call FuzzEnv::init from LLVMFuzzerInitialize.
//
// Time does not pass for the shows while fuzzing: settle() delivers what was
// posted but never fires a timer, so an input does the same whenever it
// runs and however fast the inputs before it ran.
namespace FuzzEnv {

void init(int *argc, char ***argv);

// Delivers queued calls and deferred deletions, as the event loop would
// between two inputs; timers are left alone.
void settle();

// A show document for a whole fuzzing run (never deleted). What the new
// document writes out (whole show and full status) is kept for resetShow.
ShowData *newShow(int clientMode, const QUuid &appId);

// Back to the state of a new document before an input: empties the show,
// stops the show timer and releases the timecode (clear() leaves the show
// clock as it is), settles, and drops the resting positions the simulators
// stored in the application settings (a simulator built later would start
// from them). With TARVEL_FUZZ_CHECK_RESET=1 (the replay of
// scripts/fuzz.sh), a show that then writes out anything else than when it
// was new (whole show, full status but for the clocks' texts of their last
// action) is a finding: that input would change what later inputs do.
// Kept are the document's parts themselves, its engine (never started),
// the clocks' last texts and the uuids the show makes itself (random).
void resetShow(ShowData *show);

// With TARVEL_FUZZ_CHECK_RESET=1: notes what the show writes out now (whole
// show, full status but for the clocks' texts of their last action) as the
// state that checkUnchanged compares with. Does nothing otherwise.
void noteState(ShowData *show);
// With TARVEL_FUZZ_CHECK_RESET=1: a show that writes out anything else than
// at its last noteState is a finding (why says what was assumed). Does
// nothing otherwise.
void checkUnchanged(ShowData *show, const char *why);

// The input as a JSON object; empty when it is not one.
QJsonObject object(const QByteArray &bytes);

} // namespace FuzzEnv
