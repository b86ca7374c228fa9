// Helpers of the firmware update tests: a folder of their own and a small generator of firmware
// files with a valid 128-byte header.
#pragma once

#include "devtest.h"

#include <string>

// A fresh temporary folder, removed with its files.
struct FwFolder {
    std::string dir;
    FwFolder() {
        char base[MAX_PATH], name[MAX_PATH];
        GetTempPathA(sizeof base, base);
        GetTempFileNameA(base, "FWU", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, NULL);
        dir = name;
    }
    std::string Path(const std::string& file) const { return dir + "\\" + file; }
    void Write(const std::string& file, const std::string& bytes) const {
        FILE* f = fopen(Path(file).c_str(), "wb");
        ASSERT_TRUE(f != NULL) << file;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~FwFolder() {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(Path("*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA(Path(fd.cFileName).c_str());
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
};

// Firmware file bytes: the header fields at their offsets, then `body` bytes of payload.
inline std::string QvxBytes(char kind, const char* version, const char* date,
                            const char* description = "Router_Firmware", size_t body = 2000,
                            const char* fromVersion = "") {
    std::string h(128, '\0');
    h.replace(62, 3, "ORD");
    h[65] = kind;
    h.replace(69, 8, std::string(date).substr(0, 8));
    h.replace(77, 3, "049");
    h.replace(80, 4, std::string(version).substr(0, 4));
    std::string d = std::string(description).substr(0, 39);
    h.replace(84, d.size(), d);
    std::string from = std::string(fromVersion).substr(0, 4);
    h.replace(123, from.size(), from);
    return h + Pattern(body);
}
