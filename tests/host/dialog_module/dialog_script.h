// The plain records between the dialog test and its module: what the scripted editor and
// the scripted user do, and what they saw.
#pragma once

#include <cstdint>

struct DialogScript {
    int32_t apply = 0;           // the editor closes with its apply button
    int32_t temporalRadius = 0;  // above 0: the current preset's temporal radius becomes this
    int32_t changeProfile = 0;   // the current profile gets the device text "Scripted camera"
    int32_t toggleSkipped = 0;   // the editor switches the processing-skipped flag
    int32_t cancelWait = 0;      // Cancel is pressed as soon as the progress window shows
    int32_t realWindow = 0;      // the editor window itself runs: the script changes its task and
                                 // presses its Apply (apply) or Cancel button
};

struct DialogReport {
    int32_t editorRuns = 0;
    int32_t usableFrames = 0;    // of the task's 15
    int32_t centralUsable = 0;
    int32_t startPage = 0;
    int32_t temporalRadius = 0;  // of the task's current preset when the editor opened
    uint64_t profileHash = 0;    // of the task's current profile when the editor opened
    char profileName[256] = {};
    char presetName[256] = {};
    int32_t progressWindows = 0;   // progress windows made
    int32_t progressShown = 0;     // of them shown
    int32_t progressMaximum = 0;
    int32_t progressLastValue = -1;
    int32_t openAtProgress = 0;    // the host's view held the application when the window was made
    int32_t openAtEditor = 0;      // and when the editor ran
    int32_t messagesAtEditor = 0;  // notices shown before the editor ran
    int32_t messageCount = 0;
    char messages[4][2048] = {};   // the informative texts of the notices, in order
};

// Exported by the test module.
using DialogScriptFunction = void (*)(const DialogScript*);
using DialogReportFunction = void (*)(DialogReport*);
using DialogWhileOpenFunction = void (*)(void (*callback)(void*), void* context);
