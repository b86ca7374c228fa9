// A fresh folder under the system's temporary folder, removed with its content at the end of the
// test; and small file helpers for the tests of the system services.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// Through the wide functions with the "\\?\" prefix, so that paths beyond MAX_PATH go too.
inline void RemoveTreeW(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = dir + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeW(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    RemoveDirectoryW(dir.c_str());
}

inline void RemoveTree(const std::string& dir) {
    std::string full = "\\\\?\\" + dir;
    RemoveTreeW(std::wstring(full.begin(), full.end()));
}

struct TempDir {
    std::string path;
    TempDir() {
        static int serial;
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%solvxu%lu_%d", base, GetCurrentProcessId(), ++serial);
        path = name;
        CreateDirectoryA(path.c_str(), NULL);
    }
    ~TempDir() { RemoveTree(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "\\" + name; }
};

// Writes text to a file (creating its folders' last level is the caller's job).
inline void WriteTextFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

inline std::string ReadTextFile(const std::string& path, const char* mode = "rb") {
    std::string text;
    FILE* f = fopen(path.c_str(), mode);
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

inline bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The entries of a multi-string (NULL gives none).
inline std::vector<std::string> MultiStrEntries(const char* list) {
    std::vector<std::string> out;
    for (const char* p = list; p && *p; p += strlen(p) + 1)
        out.push_back(p);
    return out;
}
