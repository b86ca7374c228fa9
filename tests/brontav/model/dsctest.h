// Helpers of the description tests: fixture paths, a fresh index over a folder, captured
// reader messages and a text dump of a configuration tree.
#pragma once

#include "brontav/model/cfg.h"

#include <string>

// Path of a fixture under data/, with Windows separators.
std::string DscTestData(const char* relative);
// Stops the index and points the description and wizard patterns at a folder (a path, or a
// name under data/); the next index operation indexes it afresh. Waits for the new index.
void DscTestUseFolder(const std::string& folder, bool wait = true);

// Collects the model's reader messages while it lives.
struct CapturedMessages {
    FILE* file = nullptr;
    char path[MAX_PATH] = {};
    CapturedMessages();
    ~CapturedMessages();
    std::string Text();
};

// The tree as text: one line per section, item and column with the fields that are set.
std::string DscTestDump(const CfgDescription* tree);

// A scratch folder that is removed with its files.
struct ScratchFolder {
    std::string path;
    ScratchFolder();
    ~ScratchFolder();
    void Write(const char* name, const std::string& text) const;
};
