// Wizard descriptions (.wiz): any file reads into a wizard or none without a read past a
// buffer or a leak, and reading it again gives a wizard again (or none again).
#include "brontav/model/cfg.h"
#include "brontav/model/wiz.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzQuietMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetDescriptionText(std::string((const char*)data, size));
    const char* language = size && (data[size - 1] & 1) ? "English" : NULL;
    WizDescription* first = WizReadDescription("Full", "T", "1.0", language, 0x10, 2);
    WizDescription* second = WizReadDescription("Full", "T", "1.0", language, 0x10, 2);
    FUZZ_CHECK((first == NULL) == (second == NULL), "read once, not twice");
    WizFreeDescription(first);
    WizFreeDescription(second);
    return 0;
}
