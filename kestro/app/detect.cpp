// Detection of the device type behind an address (dialog 4004): every device-type
// identification of the descriptions is asked at once; the first answer whose value matches
// names the type.
#include "kestro/app/kestro.h"

#include <stdlib.h>
#include <string.h>

// Finds a device's type by asking its address for several identification values and comparing the
// answers with the expected texts. DetectDeviceDialog collects the queries and runs the modal
// dialog; DetectDlgProc subscribes them, and OnDetectAnswer turns an answer on the network thread
// into a posted message, so matching and counting stay on the dialog's thread. The context lives
// on the caller's stack, and its query entries double as the subscription data, so Unsubscribe has
// to come before the array is freed.
struct DetectQuery {
    HWND dialog;
    SnmpOid oid;
    int number;
};

struct DetectContext {
    uint32_t address;
    const char* password;
    char* typeName;
    int result; // 0 found or undecided, 1 cancelled, 2 no answer, 3 error answer
    DetectQuery* queries;
    int count;
    int pending;
};

// On the network thread: only posts.
static void OnDetectAnswer(void* query, SnmpStatus status) {
    // The status goes through INT_PTR so that -1 keeps its sign in WPARAM; the dialog casts it
    // back the same way.
    PostMessageA(((DetectQuery*)query)->dialog, WM_MON_FOUND, (WPARAM)(INT_PTR)status, 0);
}

// Goes through all queries, because the message carries only a status and not which query was
// answered. A value not yet in the cache is skipped and gets its turn at a later answer.
static int MatchIdentification(DetectContext* c) {
    for (int i = 0; i < c->count; i++) {
        MonValue value;
        MonValueInit(&value);
        SnmpLockRegistry();
        int have = SnmpGetCachedValue(&c->queries[i].oid, c->address, &value);
        SnmpUnlockRegistry();
        if (!have || value.kind == MON_VALUE_NONE) {
            MonValueRelease(&value);
            continue;
        }
        char buffer[MON_VALUE_TEXT_ROOM], expected[256];
        const char* text = MonValueText(&value, buffer, sizeof buffer);
        int equal =
            ObjTreDeviceIdText(c->queries[i].number, expected) && strcmp(text, expected) == 0;
        MonValueRelease(&value);
        if (equal && ObjTreDeviceIdType(c->queries[i].number, c->typeName)) return 1;
    }
    return 0;
}

// Setting count to 0 makes the later calls from WM_DESTROY and DetectDeviceDialog do nothing.
static void Unsubscribe(DetectContext* c) {
    for (int i = 0; i < c->count; i++)
        SnmpUnsubscribe(&c->queries[i].oid, c->address, &c->queries[i]);
    c->count = 0;
}

static INT_PTR CALLBACK DetectDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DetectContext* c = (DetectContext*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        c = (DetectContext*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)c);
        char format[128], line[160];
        GetDlgItemTextA(dialog, IDC_DETECT_ADDRESS, format, sizeof format);
        char dotted[16];
        snprintf(line, sizeof line, format, xUtilFormatIPv4(c->address, dotted, sizeof dotted));
        SetDlgItemTextA(dialog, IDC_DETECT_ADDRESS, line);
        xUtilCenterWindow(dialog, GetParent(dialog));
        for (int i = 0; i < c->count; i++) {
            // OnDetectAnswer reads this handle on the network thread, so it is set before the
            // query is subscribed.
            c->queries[i].dialog = dialog;
            SnmpSubscribe(&c->queries[i].oid, c->address, c->password, 1, &c->queries[i],
                          OnDetectAnswer);
        }
        c->pending = c->count;
        if (c->count == 0) EndDialog(dialog, 0);
        return TRUE;
    }
    case WM_MON_FOUND: {
        int status = (int)(INT_PTR)wParam;
        // The result only rises here: if three queries bring -1, 2 and an unmatched 0, it goes 2,
        // 3, 3 while pending goes 2, 1, 0, and the dialog closes with the error answer recorded.
        if (status == -1 && c->result < 2) c->result = 2;
        if (status > 0 && c->result < 3) c->result = 3;
        if (status == 0 && MatchIdentification(c)) {
            c->result = 0;
            Unsubscribe(c);
            EndDialog(dialog, 1);
        } else if (--c->pending <= 0) {
            Unsubscribe(c);
            EndDialog(dialog, 0);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            c->result = 1;
            Unsubscribe(c);
            EndDialog(dialog, 0);
        }
        return TRUE;
    case WM_DESTROY:
        if (c) Unsubscribe(c);
        return FALSE;
    }
    return FALSE;
}

// Returns 1 with typeName filled, -1 when the user answers yes to the no-response question, and 0
// otherwise.
int DetectDeviceDialog(HWND owner, uint32_t address, const char* password, char* typeName,
                       int withMessages) {
    DetectContext c = {address, password, typeName, 0, NULL, 0, 0};
    SnmpOid oid;
    int n = 0;
    // The type lookup is given typeName as its output even while counting, so the text is emptied
    // after the loop.
    while (ObjTreDeviceIdOid(n, &oid) || ObjTreDeviceIdType(n, typeName))
        n++;
    typeName[0] = 0;
    c.queries = (DetectQuery*)calloc(n ? n : 1, sizeof(DetectQuery));
    if (!c.queries) return 0;
    // Numbers without an identification are left out: if only 0 and 2 have one, queries[1].number
    // is 2.
    for (int i = 0; i < n; i++)
        if (ObjTreDeviceIdOid(i, &c.queries[c.count].oid)) c.queries[c.count++].number = i;
    INT_PTR found = c.count ? DialogBoxParamA(MonInstance, MAKEINTRESOURCEA(IDD_DETECT), owner,
                                              DetectDlgProc, (LPARAM)&c)
                            : 0;
    Unsubscribe(&c);
    free(c.queries);
    if (found == 1) return 1;
    if (withMessages && (c.result == 2 || c.result == 3)) {
        char format[512], text[600], caption[128];
        char dotted[16];
        xUtilFormatIPv4(address, dotted, sizeof dotted);
        LoadStringA(MonInstance, IDS_PROGRAM, caption, sizeof caption);
        LoadStringA(MonInstance, c.result == 2 ? IDS_NO_RESPONSE : IDS_UNSUPPORTED, format,
                    sizeof format);
        snprintf(text, sizeof text, format, dotted);
        if (c.result == 2)
            return xUtilMessageBox(owner, text, caption, MB_YESNO, IDI_WARNING) == IDYES ? -1 : 0;
        xUtilMessageBox(owner, text, caption, MB_OK, IDI_WARNING);
    }
    return 0;
}
