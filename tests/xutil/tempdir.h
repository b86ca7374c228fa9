// The shared temporary folders and file helpers, and the multi-string helper of the xutil tests.
#pragma once

#include "support/testsupport.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// The entries of a multi-string (NULL gives none).
inline std::vector<std::string> MultiStrEntries(const char* list) {
    std::vector<std::string> out;
    for (const char* p = list; p && *p; p += strlen(p) + 1)
        out.push_back(p);
    return out;
}
