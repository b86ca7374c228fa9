// Helpers of the program tests.
#include "apptest.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

// Sends one UDP datagram to the host:port in KESTRO_AGENT_CONTROL and takes the first datagram
// that comes back. Nothing is repeated, so a lost packet gives the same empty text as a missing
// agent.
std::string AgentCommand(const std::string& command) {
    const char* control = getenv("KESTRO_AGENT_CONTROL");
    if (!control) return "";
    std::string host(control), port = host.substr(host.rfind(':') + 1);
    host.resize(host.rfind(':'));
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // Winsock expects this option as a DWORD of milliseconds. Without it recv would block the test
    // for good when no agent answers.
    DWORD timeout = 2000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof timeout);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((u_short)atoi(port.c_str()));
    xUtilParseIPv4(host.c_str(), (uint32_t*)&to.sin_addr.s_addr);
    sendto(s, command.data(), (int)command.size(), 0, (sockaddr*)&to, sizeof to);
    // Larger than any UDP payload, so a reply is not cut off.
    std::vector<char> reply(65536);
    int n = recv(s, reply.data(), (int)reply.size(), 0);
    closesocket(s);
    WSACleanup();
    // A timeout makes recv return -1, which ends here as an empty text.
    return n > 0 ? std::string(reply.data(), (size_t)n) : "";
}

::testing::AssertionResult StartProgramParts(const TempDir& dir, const std::string& description) {
    MonInstance = GetModuleHandleA(NULL);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    MonSetFileNames(dir.File("kestro.exe").c_str());
    // The description is global to the process, so what an earlier test loaded has to go first.
    ObjTreFreeAll();
    if (!ObjTreLoadFile(description.c_str(), "English"))
        return ::testing::AssertionFailure() << "cannot load " << description;
    return ::testing::AssertionSuccess();
}

std::string DataFile(const char* name) {
    std::string path = std::string(OLVARN_TEST_DATA) + "/" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Binary mode keeps the line ends just as the test gives them. The ASSERT needs a void function
// and leaves this helper only; the calling test runs on.
void WriteText(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != NULL) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string IniValue(const std::string& ini, const char* section, const char* key) {
    char value[512];
    // A call with NULL for section, key and value flushes the system's cached copy, so the read
    // below sees the file as it is on disk.
    WritePrivateProfileStringA(NULL, NULL, NULL, ini.c_str());
    // The default "\x01" marks a missing key, which an empty default could not tell from a key
    // with an empty value.
    GetPrivateProfileStringA(section, key, "\x01", value, sizeof value, ini.c_str());
    return value;
}

Program::Program() {
    exe = dir.File("kestro.exe");
    std::string source = OLVARN_KESTRO_EXE;
    for (char& c : source)
        if (c == '/') c = '\\';
    CopyFileA(source.c_str(), exe.c_str(), FALSE);
    CopyFileA(DataFile("kestapp.dsc").c_str(), dir.File("kestapp.dsc").c_str(), FALSE);
}

// Call it before Start. The test's own description is deleted, so the shipped one takes its place;
// it is looked for in the folder the program was built in.
void Program::UseShippedDescriptions() {
    std::string source = OLVARN_KESTRO_EXE;
    for (char& c : source)
        if (c == '/') c = '\\';
    source = source.substr(0, source.rfind('\\') + 1) + "kestolvarn.dsc";
    DeleteFileA(dir.File("kestapp.dsc").c_str());
    CopyFileA(source.c_str(), dir.File("kestolvarn.dsc").c_str(), FALSE);
}

int Program::End(DWORD ms) {
    // Hidden windows count too, and the wait of 0 ms means a single look: a program without a main
    // window is just waited for.
    HWND main = Window(MON_MAIN_CLASS, 0, 0);
    // Posted rather than sent, so the test does not hang in the other process's handler. The 1 in
    // wParam asks for the close without a question.
    if (main) PostMessageA(main, WM_CLOSE, 1, 0);
    int code = Wait(ms);
    if (process.hProcess) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // The cleared record tells the destructor that no handles are left to close.
    process = {};
    return code;
}

// Covers tests that stop before End. The members are destroyed after this body, so the process has
// to be gone before dir is, as a running program keeps its exe file in use.
Program::~Program() {
    if (!process.hProcess) return;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

static int Launch(const std::string& exe, const std::string& dir, const std::string& arguments,
                  PROCESS_INFORMATION* process) {
    // The quotes keep a program path with blanks together as the first argument.
    std::string command = "\"" + exe + "\" " + arguments;
    // CreateProcess takes the command line as a writable buffer, hence the copy with its own
    // closing zero.
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(exe.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, dir.c_str(),
                          &startup, process) != 0;
}

int Program::Start(const std::string& arguments) {
    return Launch(exe, dir.path, arguments, &process);
}

// Returns -1 on a timeout and also when the wait fails, as on a NULL handle before Start. A
// program that exits with 0xFFFFFFFF looks the same.
static int WaitProcess(HANDLE process, DWORD ms) {
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return (int)code;
}

int Program::Wait(DWORD ms) {
    return WaitProcess(process.hProcess, ms);
}

// Uses a process record of its own, so the first instance and its handles stay as they are. -2
// means the start failed; an instance still running after ms is ended here.
int Program::RunAgain(const std::string& arguments, DWORD ms) {
    PROCESS_INFORMATION second = {};
    if (!Launch(exe, dir.path, arguments, &second)) return -2;
    int code = WaitProcess(second.hProcess, ms);
    if (code == -1) TerminateProcess(second.hProcess, 1);
    CloseHandle(second.hProcess);
    CloseHandle(second.hThread);
    return code;
}

// A window of a process: of a class (any when NULL), with a caption (any when NULL; a part of it
// when captionPart), visible ones only when asked.
struct WindowFind {
    DWORD pid;
    const char* cls;
    // NULL in cls or caption switches that test off.
    const char* caption;
    int captionPart;
    int visibleOnly;
    // Stays NULL until the callback meets a match, which is also how WaitWindow knows to go on.
    HWND found;
};

// Called for each top-level window: TRUE goes on to the next, FALSE ends the enumeration, so the
// first match wins.
static BOOL CALLBACK FindWindowOf(HWND window, LPARAM param) {
    WindowFind* f = (WindowFind*)param;
    DWORD pid = 0;
    char cls[64], caption[256];
    GetWindowThreadProcessId(window, &pid);
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, caption, sizeof caption);
    if (pid != f->pid || (f->cls && strcmp(cls, f->cls) != 0) ||
        (f->visibleOnly && !IsWindowVisible(window)))
        return TRUE;
    // Both branches are true for "no match": strstr finds nothing, or strcmp is not 0.
    if (f->caption && (f->captionPart ? !strstr(caption, f->caption) : strcmp(caption, f->caption)))
        return TRUE;
    f->found = window;
    return FALSE;
}

// The find record is a copy, so each call starts from the caller's values. The windows are looked
// at before the time is, so even 0 ms gives one try.
static HWND WaitWindow(WindowFind f, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        EnumWindows(FindWindowOf, (LPARAM)&f);
        // The unsigned difference holds when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
        // 32.
        if (f.found || GetTickCount() - start > ms) return f.found;
        Sleep(50);
    }
}

HWND Program::Window(const char* cls, int visibleOnly, DWORD ms) const {
    return WaitWindow({process.dwProcessId, cls, NULL, 0, visibleOnly, NULL}, ms);
}

HWND ProcessDialog(DWORD pid, const char* caption, DWORD ms) {
    // "#32770" is the window class of the system's dialogs.
    return WaitWindow({pid, "#32770", caption, 0, 1, NULL}, ms);
}

HWND WindowWithCaption(DWORD pid, const std::string& part, DWORD ms) {
    return WaitWindow({pid, NULL, part.c_str(), 1, 1, NULL}, ms);
}

// Tree view items live in the other process: the item record and its text buffer go through
// memory allocated there.
static void AppendTexts(HWND tree, HANDLE process, char* remote, HTREEITEM item, int depth,
                        std::string& out) {
    // Item handles travel as plain message values and need no shared memory; only the text does.
    for (; item; item = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item)) {
        TVITEMA tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        // The text goes right behind the record. This address is valid in the tree's process, not
        // here, and the record's layout requires both processes to have the same pointer size.
        tv.pszText = remote + sizeof(TVITEMA);
        tv.cchTextMax = 256;
        char text[256] = "";
        SIZE_T done = 0;
        WriteProcessMemory(process, remote, &tv, sizeof tv, &done);
        SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)remote);
        ReadProcessMemory(process, remote + sizeof(TVITEMA), text, sizeof text, &done);
        text[255] = 0;
        out += std::string(2 * depth, ' ') + text + "\n";
        // The children reuse the same remote memory, which works because this item's text is
        // already in out.
        AppendTexts(tree, process, remote,
                    (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item),
                    depth + 1, out);
    }
}

// Returns "?" when the process can't be opened, so that a failure differs from an empty tree. It
// works the same for a tree in the test's own process.
std::string TreeTexts(HWND tree) {
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return "?";
    char* remote = (char*)VirtualAllocEx(process, NULL, 4096, MEM_COMMIT, PAGE_READWRITE);
    std::string out;
    if (remote)
        AppendTexts(tree, process, remote,
                    (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), 0, out);
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return out;
}

// The window as it is on the screen, as a 24-bit BMP for people to look at.
void Shoot(HWND window, const std::string& path) {
    // The pixels come from the screen, so anything lying over the window is in the picture too.
    RECT r;
    GetWindowRect(window, &r);
    ShootRect(r, path);
}

void ShootRect(RECT r, const std::string& path) {
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    // A positive height stores the rows bottom-up, the order a BMP file uses, so the bits can be
    // written unchanged.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB};
    void* bits = NULL;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may still hold the copy in its batch; the bits are complete only after the flush.
    GdiFlush();
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    DWORD size = (DWORD)(((w * 3 + 3) & ~3) * h);
    // 0x4D42 is "BM" in little-endian order.
    BITMAPFILEHEADER file = {0x4D42, (DWORD)(sizeof file + sizeof info.bmiHeader + size), 0, 0,
                             (DWORD)(sizeof file + sizeof info.bmiHeader)};
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(&file, sizeof file, 1, f);
        fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f);
        fwrite(bits, 1, size, f);
        fclose(f);
    }
    // A bitmap can't be deleted while it is selected in a device context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(NULL, screen);
}

std::string ShotPath(const std::string& name) {
    std::string dir = std::string(OLVARN_BINARY_DIR) + "/screenshots";
    // Fails when the folder is already there, which is fine, and makes the last level only.
    CreateDirectoryA(dir.c_str(), NULL);
    return dir + "/" + name;
}

std::vector<std::vector<std::string>> ListTexts(HWND list, int columns) {
    std::vector<std::vector<std::string>> rows;
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return rows;
    char* remote = (char*)VirtualAllocEx(process, NULL, 4096, MEM_COMMIT, PAGE_READWRITE);
    // Without remote memory the count is 0, so the loop is skipped and the result is empty.
    int count = remote ? (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) : 0;
    for (int i = 0; i < count; i++) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; c++) {
            LVITEMA item = {};
            // The message takes the row from wParam and the column from the record.
            item.iSubItem = c;
            item.pszText = remote + sizeof(LVITEMA);
            item.cchTextMax = 256;
            SIZE_T done = 0;
            WriteProcessMemory(process, remote, &item, sizeof item, &done);
            SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)i, (LPARAM)remote);
            // One byte more than is read, so the text ends in a zero even when all 256 bytes are
            // filled.
            char text[257] = "";
            ReadProcessMemory(process, remote + sizeof(LVITEMA), text, 256, &done);
            row.push_back(text);
        }
        rows.push_back(row);
    }
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return rows;
}
