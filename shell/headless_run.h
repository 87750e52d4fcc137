#pragma once

namespace pagrove {

// "-auto" without a display: the batch run over Pagrove.ini's slots on a QCoreApplication,
// no widget anywhere. Log lines go to standard output, message boxes to standard error, as
// the window's unattended run prints them; the settings file stays as it was. Returns the
// exit status (shell/exit_status.h).
int runHeadless(int& argc, char** argv);

}  // namespace pagrove
