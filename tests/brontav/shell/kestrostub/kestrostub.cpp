// A stand-in for kestro.exe in the shell tests: it writes its own command line to
// kestro-args.txt beside itself, opens a window of the monitor's class, writes every device
// that a WM_COPYDATA hand-over brings ("address password" per line) to kestro-devices.txt,
// and ends on WM_CLOSE or after a minute.
#include <winsock2.h>
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

static std::string s_folder;

static void Append(const char* name, const std::string& text) {
    FILE* f = fopen((s_folder + name).c_str(), "ab");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

static LRESULT CALLBACK StubProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
        std::string lines;
        const unsigned char* p = (const unsigned char*)data->lpData;
        size_t left = data->cbData;
        while (data->dwData == 1 && left >= 12) {
            uint32_t length, address;
            memcpy(&length, p, 4);
            memcpy(&address, p + 4, 4);
            if (length < 12 || length > left) break;
            in_addr a;
            a.s_addr = address;
            lines += std::string(inet_ntoa(a)) + " " + std::string((const char*)p + 8) + "\n";
            p += length;
            left -= length;
        }
        Append("kestro-devices.txt", lines);
        return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    s_folder = path;
    s_folder.resize(s_folder.find_last_of('\\') + 1);
    Append("kestro-args.txt", std::string(GetCommandLineA()) + "\n");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = StubProc;
    wc.hInstance = instance;
    wc.lpszClassName = "KestroWindowClass";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("KestroWindowClass", "Kestrovane", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                100, NULL, NULL, instance, NULL);
    SetTimer(window, 1, 60000, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER) break;
        DispatchMessageA(&msg);
    }
    return 0;
}
