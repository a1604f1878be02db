/*
 * Answers whether a program runs by walking a snapshot of the system's processes and comparing
 * executable names. A snapshot that cannot be taken counts as not running.
 */
#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace tessivar {

bool programRunning(std::string_view exeName) {
    const std::wstring wanted = utf8ToWide(exeName);
    const win::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) {
        return false;
    }
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand, and the loop would then find
    // nothing.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        // The name is the executable's file name alone; Windows compares names without case.
        if (::CompareStringOrdinal(entry.szExeFile, -1, wanted.c_str(), static_cast<int>(wanted.size()), TRUE) ==
            CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

}  // namespace tessivar
