#pragma once

#include <QString>

// The password of the index upload account, empty by default (then the
// upload logs in with the configured private key only). Kept in the
// application settings ("library/index-upload-pass") protected like the
// server password (DataProtection, key file beside the settings), never in
// clear text and never logged.
//
// Thread: GUI thread (application settings).
namespace UploadPassword {
// The stored password; empty when none is set or it cannot be opened.
QString read();
// Stores the password protected; an empty one removes it. False when it
// cannot be protected (then nothing is stored).
bool store(const QString &password);
} // namespace UploadPassword
