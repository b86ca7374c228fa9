// String resources: texts given as string ids, strings with references to other strings, and
// window texts set from resources.
#include "xutil/uiinternal.h"

#include <string.h>
#include <string>

int xUtilIsResourceId(const void* value) {
    return (UINT_PTR)value < 0x10000 ? 1 : 0;
}

const char* xUtilResolveText(HINSTANCE module, const char* text, char* buffer, size_t size) {
    if (!size) return "";
    buffer[0] = 0;
    if (!text) return buffer;
    if (!xUtilIsResourceId(text)) return text;
    int limit = size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size;
    if (LoadStringA(module, (UINT)(UINT_PTR)text, buffer, limit) <= 0) buffer[0] = 0;
    return buffer;
}

// One string resource as it stands; empty when missing.
static std::string LoadPlain(HINSTANCE module, long id) {
    char text[1025];
    if (id < 0 || id > 0xFFFF || LoadStringA(module, (UINT)id, text, sizeof text) <= 0)
        return std::string();
    return text;
}

int xUtilLoadStringEx(HINSTANCE module, UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    // The whole string first, so that a small buffer cuts the result, not a reference.
    char text[4096];
    if (LoadStringA(module, id, text, sizeof text) <= 0) return 0;
    std::string source = text, result;
    size_t i = 0;
    while (i < source.size()) {
        char c = source[i];
        if (c != '%') {
            result += c;
            i++;
            continue;
        }
        if (i + 1 < source.size() && source[i + 1] == '%') {
            result += '%';
            i += 2;
            continue;
        }
        size_t j = i + 1;
        int sign = 0;
        if (j < source.size() && (source[j] == '+' || source[j] == '-')) {
            sign = source[j] == '+' ? 1 : -1;
            j++;
        }
        size_t digits = j;
        long n = 0;
        while (j < source.size() && source[j] >= '0' && source[j] <= '9') {
            if (n < 0x100000) n = n * 10 + (source[j] - '0');
            j++;
        }
        if (j == digits) { // no number: the percent sign stays
            result += '%';
            i++;
            continue;
        }
        long target = sign == 0 ? n : (long)id + sign * n;
        result += LoadPlain(module, target);
        i = j;
    }
    return (int)xUtilCopyText(buffer, (size_t)size, result.c_str());
}

int xUtilSetWindowTextRes(HWND window, HINSTANCE module, UINT id) {
    char text[257];
    if (LoadStringA(module, id, text, sizeof text) <= 0) return 0;
    return SetWindowTextA(window, text) ? 1 : 0;
}

int xUtilSetDlgItemTextRes(HWND dialog, int item, HINSTANCE module, UINT id) {
    char text[257];
    if (LoadStringA(module, id, text, sizeof text) <= 0) return 0;
    return SetDlgItemTextA(dialog, item, text) ? 1 : 0;
}
