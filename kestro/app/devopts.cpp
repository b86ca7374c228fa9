// Device option values: what a device's description declares as options lives in [Advanced] of
// the settings file under the device's address and the option's name, read once at its first
// use and kept in the option afterwards.
#include "kestro/app/kestro.h"

#include <stdio.h>

#define MON_ADVANCED "Advanced"

static int OptionKey(MonDevice* device, MonOption* option, char* key, size_t size) {
    char dotted[16];
    xUtilFormatIPv4(device->address, dotted, sizeof dotted);
    return snprintf(key, size, "%s_%s", dotted, option->name ? option->name : "") < (int)size;
}

int GetDeviceOptionValue(MonDevice* device, MonOption* option) {
    if (!device || !option) return 0;
    if (!option->loaded) {
        char key[300];
        option->value = option->defaultValue;
        if (OptionKey(device, option, key, sizeof key))
            option->value =
                (int)GetPrivateProfileIntA(MON_ADVANCED, key, option->defaultValue, MonIniFile);
        option->loaded = 1;
    }
    return option->value;
}

void SetDeviceOptionValue(MonDevice* device, MonOption* option, int value) {
    if (!device || !option) return;
    option->value = value;
    option->loaded = 1;
    char key[300], text[16];
    if (!OptionKey(device, option, key, sizeof key)) return;
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(MON_ADVANCED, key, text, MonIniFile);
}

void DeleteDeviceOptionValues(MonDevice* device) {
    if (!device) return;
    for (MonOption* o = device->options; o; o = o->next) {
        char key[300];
        if (OptionKey(device, o, key, sizeof key))
            WritePrivateProfileStringA(MON_ADVANCED, key, NULL, MonIniFile);
    }
}

// The engine's hook: templates read options through the kept values.
uint32_t MonOptionValueHook(MonDevice* device, MonOption* option) {
    return (uint32_t)GetDeviceOptionValue(device, option);
}
