// Stands in for 通达信 while the tests look at what the tool does when it runs: copied to a file named
// TdxW.exe, it does nothing until ended. Given the id of the process that started it, it ends with that
// process however that one ends, so a test killed half-way leaves no stand-in behind; it never outlives
// ten minutes either.

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    constexpr DWORD kLongestMs = 10 * 60 * 1000;
    if (argc < 2) {
        Sleep(kLongestMs);
        return 0;
    }
    const auto starter = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, starter);
    if (process == nullptr) {
        return 1;  // gone already
    }
    WaitForSingleObject(process, kLongestMs);
    CloseHandle(process);
    return 0;
}
