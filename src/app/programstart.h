#pragma once

#include <QString>

// The start every program of the system shares, so that all of them read
// and write the same application settings.
namespace ProgramStart {

// Before the application object exists: menu bars stay inside their
// windows.
void beforeApplication();
// After the application object exists: registers the application fonts
// (a missing one is skipped silently), then sets the organisation name,
// domain and application name.
void afterApplication();
// The system's temporary folder (lock files live there).
QString tempFolder();
// "TARVEL v1.5.25".
QString versionLine();

// The lock files and the texts shown when another instance holds them.
extern const char *const FrontLockName;
extern const char *const BackLockName;
extern const char *const SecondFrontText;
extern const char *const SecondBackText;

} // namespace ProgramStart
