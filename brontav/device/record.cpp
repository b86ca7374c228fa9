// Device record helpers: status texts and the search request.
#include "brontav/device/device.h"

#include <stdlib.h>

// Maps device status codes to a text and a numeric text id through one constant table, and
// allocates the request that a device search fills. Both lookups go through FindStatus and turn an
// unknown code into a harmless default instead of an error.
struct StatusText {
    int status;
    int id;
    const char* text;
};

static const StatusText kStatusTexts[] = {
    {DEV_STATUS_CHECKING, 2130, "Checking ..."},
    {DEV_STATUS_READING, 2131, "Reading config ..."},
    {DEV_STATUS_WRITING, 2132, "Writing config ..."},
    {DEV_STATUS_UPLOADING, 2133, "Uploading firmware ..."},
    {DEV_STATUS_UPDATING, 2134, "Updating firmware ..."},
    {DEV_STATUS_ACTIVATING, 2135, "Activating image ..."},
    {DEV_STATUS_SETTING_CLOCK, 2136, "Setting clock ..."},
    {DEV_STATUS_RESTARTING, 2138, "Restarting ..."},
    {DEV_STATUS_OK, 2139, "Ok"},
    {DEV_STATUS_NO_INTERFACE, 2140, "No interface"},
    {DEV_STATUS_SERIAL_ERROR, 2141, "Serial error"},
    {DEV_STATUS_IP_ERROR, 2142, "IP error"},
    {DEV_STATUS_DIALUP_ERROR, 2143, "Dial-Up error"},
    {DEV_STATUS_NO_RESPONSE, 2144, "No response"},
    {DEV_STATUS_WRONG_PASSWORD, 2145, "Wrong password"},
    {DEV_STATUS_ACCESS_DENIED, 2146, "Access denied"},
    {DEV_STATUS_UNKNOWN, 2147, "Status unknown"},
};

static const StatusText* FindStatus(int status) {
    for (const StatusText& s : kStatusTexts)
        if (s.status == status) return &s;
    return NULL;
}

int DevStatusTextId(int status) {
    // A result of 0 means the status has no row in the table.
    const StatusText* s = FindStatus(status);
    return s ? s->id : 0;
}

const char* DevStatusText(int status) {
    const StatusText* s = FindStatus(status);
    // An unknown status gives an empty string, so callers never receive NULL.
    return s ? s->text : "";
}

SearchRequest* SearchRequestNew(void) {
    // Request and result array share one zeroed block, so foundCount starts at 0 and a single free
    // of the request releases both; results must never be freed alone.
    size_t size = sizeof(SearchRequest) + SEARCH_MAX_RESULTS * sizeof(DeviceEntry);
    SearchRequest* request = (SearchRequest*)calloc(1, size);
    if (request) request->results = (DeviceEntry*)(request + 1);
    return request;
}
