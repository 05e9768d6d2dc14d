#pragma once

#include <QByteArray>
#include <QJsonObject>

// Set-up shared by the fuzz targets: an application object, devices built
// with a simulator and no drive link (no thread, no connection), an engine
// that never starts its thread, and no debug output (it would only slow the
// run). Call FuzzEnv::init from LLVMFuzzerInitialize.
namespace FuzzEnv {

void init(int *argc, char ***argv);

// Runs queued calls and deferred deletions, as the event loop would
// between two inputs.
void settle();

// The input as a JSON object; empty when it is not one.
QJsonObject object(const QByteArray &bytes);

} // namespace FuzzEnv
