// Statement lexer of the description and wizard languages.
#include "brontav/model/cfg.h"

#include <string.h>

int DscHeaderKind(const char* keyword) {
    static const char* const kHeaders[] = {"version", "features", "init_data", "wizard",
                                           "hardware"};
    if (!keyword) return DSC_HEADER_NONE;
    for (int i = 0; i < 5; i++)
        if (strcmp(keyword, kHeaders[i]) == 0) return i + 1;
    return DSC_HEADER_NONE;
}
