// Started by the command-line tests: writes the arguments it was given, as the C runtime splits
// them, one per line to the file named by its first argument (written to a temporary name
// first, so the test never reads half a file).
#include <stdio.h>
#include <string>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string part = std::string(argv[1]) + ".part";
    FILE* f = fopen(part.c_str(), "wb");
    if (!f) return 1;
    for (int i = 2; i < argc; i++)
        fprintf(f, "%s\n", argv[i]);
    fclose(f);
    return MoveFileA(part.c_str(), argv[1]) ? 0 : 1;
}
