// The interface steps of the dialog command inside the plug-in: the Qt application around
// the dialog in the host's window, the progress window of the wait for frames, the notices,
// and the editor run on a new task built from the prepared frames.
#pragma once

#include "host/application_services.h"

#include <cstdint>
#include <string>

namespace brelka {

// Opens the Qt application in the content view of the host's key window (no view when the
// host has no key window); closes it again.
void openDialogApplication();
void closeDialogApplication();

// "Waiting for frames..." with "Cancel", titled "Brelka Video", range 0..maximum, shown
// after 500 ms. Setting a value lets the window handle its events.
void startWaitProgress(int64_t maximum);
void setWaitProgress(int64_t value);
bool waitProgressCancelled();
void closeWaitProgress();

void showDialogInformation(const std::string& utf8Text);

// A task on the session's frames with its profile, settings and names, started on its page;
// the installed editor runs on it, and what the user applied goes back into the session.
void runEditorSession(EditorSession& session);

}  // namespace brelka
