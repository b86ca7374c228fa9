// Helpers of the state, action and polling tests: action hooks that record what the actions
// hand to the application, one line per call.
#pragma once

#include <string>
#include <vector>

#include "kestro/engine/objtre.h"

struct ActionRecord {
    std::vector<std::string> lines; // "log 10.1.2.3 16 text", "tip 2 text", ...
    int answer = 1;                 // of the question hook
    std::vector<std::string> questions;
};

// Installs hooks that append to record (read it under the registry lock when the network
// thread may write); NULL removes them.
void RecordActions(ActionRecord* record);
// A completion callback that appends "done <status>" to the record installed by RecordActions.
void RecordDone(void* context, int status);
