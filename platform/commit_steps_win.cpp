// The steps of a Windows commit: the checks of the target and the temporaries beside it, with their
// cleanup after a failure or a kill.

#include <windows.h>
// Needs the types of windows.h.
#include <aclapi.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/commit_steps_win.h"
#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/history_commit.h"
#include "platform/text.h"
#include "platform/win_handle.h"
#include "platform/win_paths.h"

namespace tessivar::win::commit {

std::wstring sys(const std::wstring& full) {
    return win::systemForm(full);
}

bool notFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A read-only temporary or kept copy is still ours to remove.
bool removeFile(const std::wstring& full) {
    const std::wstring system = sys(full);
    return patiently([&] {
        if (::DeleteFileW(system.c_str())) {
            return true;
        }
        const DWORD error = ::GetLastError();
        const DWORD attributes =
            error == ERROR_ACCESS_DENIED ? ::GetFileAttributesW(system.c_str()) : INVALID_FILE_ATTRIBUTES;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
            ::SetFileAttributesW(system.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
            ::DeleteFileW(system.c_str())) {
            return true;
        }
        ::SetLastError(error);
        return false;
    });
}

// One rename, also over an existing file: the entry at to is the old file or the new one, never none.
bool moveOver(const std::wstring& from, const std::wstring& to) {
    return patiently([&] {
        return ::MoveFileExW(sys(from).c_str(), sys(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
               0;
    });
}

namespace {

std::wstring temporaryPath(const std::wstring& folder, const std::wstring& targetName, char kind, unsigned attempt) {
    std::wstring name;
    utf8ToWide(detail::temporaryName(wideToUtf8(targetName), kind, ::GetCurrentProcessId(), attempt), name);
    return folder + L'\\' + name;
}

// A temporary of kind beside the target, made by make(temp) at the first name that is not taken; on
// failure temp is empty.
template <class Make>
bool atFreeName(const std::wstring& folder, const std::wstring& targetName, char kind, std::wstring& temp, Make make) {
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        temp = temporaryPath(folder, targetName, kind, attempt);
        if (make(temp)) {
            return true;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    temp.clear();
    return false;
}

}  // namespace

// Another name for an existing file (a hard link), beside it under a temporary name.
bool linkTemporary(const std::wstring& folder, const std::wstring& targetName, char kind, const std::wstring& existing,
                   std::wstring& temp) {
    return atFreeName(folder, targetName, kind, temp, [&](const std::wstring& name) {
        return ::CreateHardLinkW(sys(name).c_str(), sys(existing).c_str(), nullptr) != 0;
    });
}

bool moveToTemporary(const std::wstring& existing, const std::wstring& folder, const std::wstring& targetName,
                     char kind, std::wstring& temp) {
    return atFreeName(folder, targetName, kind, temp, [&](const std::wstring& name) {
        return ::MoveFileExW(sys(existing).c_str(), sys(name).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    });
}

// bytes in a new temporary file, flushed to the disk; on any failure nothing is left and temp is empty.
// Only the new text's file asks the fault hook, so that each save asks it once per step.
bool writeTemporary(const std::wstring& folder, const std::wstring& targetName, char kind, DWORD attributes,
                    const FILETIME* created, std::string_view bytes, bool hooked, std::wstring& temp) {
    temp.clear();
    const auto injected = [hooked](WriteStep step) { return hooked && detail::stepFails(step); };
    if (injected(WriteStep::Open)) {
        return false;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!atFreeName(folder, targetName, kind, temp, [&](const std::wstring& name) {
            file = ::CreateFileW(sys(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
            return file != INVALID_HANDLE_VALUE;
        })) {
        return false;
    }
    const auto fail = [&](bool closeFirst) {
        if (closeFirst) {
            ::CloseHandle(file);
        }
        removeFile(temp);
        temp.clear();
        return false;
    };
    if (injected(WriteStep::Write) || !win::writeAll(file, bytes)) {
        return fail(true);
    }
    if (created != nullptr) {
        // The rename would otherwise date the user's file from this save.
        ::SetFileTime(file, created, nullptr, nullptr);
    }
    const bool flushed = ::FlushFileBuffers(file) != 0;
    if (!(hooked ? detail::stepHolds(WriteStep::Flush, flushed) : flushed)) {
        return fail(true);
    }
    if (injected(WriteStep::Close)) {
        return fail(true);
    }
    if (!::CloseHandle(file)) {
        return fail(false);
    }
    return true;
}

// A file made by the rename gets the permissions its folder hands down; permissions that the user gave
// the target itself (its own entries, or a list protected from the folder's) are carried over. Best
// effort: the text is safe either way.
void carryOwnPermissions(const std::wstring& from, const std::wstring& to) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(sys(from).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool isProtected =
        ::GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
    bool own = isProtected || dacl == nullptr;
    for (DWORD i = 0; !own && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        own = ::GetAce(dacl, i, &ace) && (static_cast<const ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE) == 0;
    }
    if (own) {
        std::wstring target = sys(to);
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
        ::SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    }
    ::LocalFree(descriptor);
}

namespace {

Check openFailure(DWORD error) {
    if (notFound(error)) {
        return Check::Changed;
    }
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Check::InUse : Check::Failed;
}

// An open for deletion that shares nothing, so that it fails while any program has the file open for
// its content, whatever that program shares. A holder that shares deletion lets the file be renamed
// and its names removed, yet on most systems keeps a rename from replacing it, and it may go on writing
// the file in place: an undo copy linked to it would change with it. A link is judged as the entry a
// rename replaces, not as the file it leads to.
HANDLE openAlone(const std::wstring& file) {
    return ::CreateFileW(sys(file).c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool heldOpen(const std::wstring& file) {
    const Handle probe(openAlone(file));
    return !probe.valid() && (::GetLastError() == ERROR_SHARING_VIOLATION || ::GetLastError() == ERROR_LOCK_VIOLATION);
}

}  // namespace

// Whether target may be replaced: no program holds it open, in any sharing mode.
Check freeToReplace(const std::wstring& target) {
    const bool free = patiently([&] {
        const Handle probe(openAlone(target));
        return probe.valid();
    });
    return free ? Check::Same : openFailure(::GetLastError());
}

// Whether target is still the file that was loaded: identity, size, last write and every byte.
Check stillAsLoaded(const std::wstring& target, std::string_view oldText, const FileSnapshot& loaded) {
    const Handle file(::CreateFileW(sys(target).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        return openFailure(::GetLastError());
    }
    FileSnapshot now;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !win::snapshotOf(file.get(), now)) {
        return Check::Changed;
    }
    if (!(now.identity == loaded.identity) || now.size != loaded.size || now.modified != loaded.modified ||
        now.size != oldText.size()) {
        return Check::Changed;
    }
    std::string chunk(1 << 16, '\0');
    std::string_view rest = oldText;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            return ::GetLastError() == ERROR_LOCK_VIOLATION ? Check::InUse : Check::Failed;
        }
        if (got == 0) {
            break;
        }
        if (got > rest.size() || rest.substr(0, got) != std::string_view(chunk.data(), got)) {
            return Check::Changed;
        }
        rest.remove_prefix(got);
    }
    return rest.empty() ? Check::Same : Check::Changed;
}

CommitStatus statusOf(Check check) {
    switch (check) {
        case Check::Same:
            return CommitStatus::Done;
        case Check::Changed:
            return CommitStatus::Changed;
        case Check::InUse:
            return CommitStatus::InUse;
        case Check::Failed:
            break;
    }
    return CommitStatus::Failed;
}

// Why a rename over entry (or of it) failed: on systems where a replaced file must not be open at all, a
// holder that shares deletion gets in the way too, which only an open without sharing tells. held is
// what a holder of entry means for the caller.
CommitStatus renameFailure(DWORD error, const std::wstring& entry, CommitStatus held) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return held;
    }
    if (error == ERROR_ACCESS_DENIED && heldOpen(entry)) {
        return held;
    }
    return CommitStatus::Failed;
}

namespace {

bool sameContent(const std::wstring& a, const std::wstring& b) {
    std::string first;
    std::string second;
    return readRegularFile(wideToUtf8(a), first) == ReadStatus::Ok &&
           readRegularFile(wideToUtf8(b), second) == ReadStatus::Ok && first == second;
}

// Puts the previous undo copy back from kept over the new one at bak. The new one may be a second name
// of a target that a program opened after it was linked: such a file cannot be replaced, but it can be
// renamed, so it is moved aside first and the previous copy then takes a free name.
bool putBack(const std::wstring& kept, const std::wstring& bak, const std::wstring& folder,
             const std::wstring& targetName) {
    if (moveOver(kept, bak)) {
        return true;
    }
    std::wstring aside;
    if (!moveToTemporary(bak, folder, targetName, detail::kNewBackup, aside)) {
        return false;
    }
    if (!moveOver(kept, bak)) {
        moveOver(aside, bak);
        return false;
    }
    removeFile(aside);
    return true;
}

// Removes the new undo copy where there was none before. A second name of a held file would stay
// visible until its holder closes it, so it is moved to a temporary name first, which the next save
// removes if it is still there.
void removeNew(const std::wstring& bak, const std::wstring& folder, const std::wstring& targetName) {
    std::wstring aside;
    removeFile(moveToTemporary(bak, folder, targetName, detail::kNewBackup, aside) ? aside : bak);
}

}  // namespace

// Temporary files that a killed save of this target left in folder. Every save holds the folder's lock,
// so none of them belongs to a save still running. A kept previous undo copy goes back in place when
// the save it belonged to never put the target in place (the undo copy is missing, or holds the
// target's own text); otherwise it is stale like the rest.
void removeStale(const std::wstring& folder, const std::wstring& targetName, const std::wstring& target,
                 const std::wstring& bak) {
    const std::wstring pattern = folder + L"\\*";
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(sys(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string name = wideToUtf8(targetName);
    // A folder may tell A.xml and a.xml apart: then one's cleanup must not take the other's kept .bak.
    const std::string flipped = detail::otherCase(name);
    const bool blindToCase = flipped != name && sameFile(wideToUtf8(target), wideToUtf8(folder) + "\\" + flipped);
    std::vector<std::pair<std::wstring, char>> stale;
    do {
        char kind = 0;
        bool spelledAlike = false;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            detail::isTemporaryFor(wideToUtf8(found.cFileName), name, &kind, &spelledAlike) &&
            (spelledAlike || blindToCase)) {
            stale.emplace_back(folder + L'\\' + found.cFileName, kind);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const auto& [path, kind] : stale) {
        if (kind == detail::kReplacement) {
            continue;
        }
        if (kind == detail::kKeptBackup) {
            const bool bakMissing = ::GetFileAttributesW(sys(bak).c_str()) == INVALID_FILE_ATTRIBUTES;
            // One that cannot go back yet (the .bak held open) stays for a later save.
            if (bakMissing || sameContent(bak, target)) {
                putBack(path, bak, folder, targetName);
                continue;
            }
        }
        removeFile(path);
    }
}

// The replacement temporaries of replaceFileContent and replaceIfUnchanged for any of names, which a
// killed undo or export leaves; only a command holding the folder's lock calls this.
void removeReplacements(const std::wstring& folder, const std::vector<std::wstring>& names) {
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(sys(folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::string> utf8Names;
    for (const std::wstring& name : names) {
        utf8Names.push_back(wideToUtf8(name));
    }
    std::vector<std::wstring> stale;
    do {
        char kind = 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        const std::string entry = wideToUtf8(found.cFileName);
        for (const std::string& name : utf8Names) {
            if (detail::isTemporaryFor(entry, name, &kind) && kind == detail::kReplacement) {
                stale.push_back(folder + L'\\' + found.cFileName);
                break;
            }
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::wstring& path : stale) {
        removeFile(path);
    }
}

// false when the path names nothing a file could be saved as.
bool examine(const std::string& spelled, Target& target, DWORD* error) {
    *error = ERROR_SUCCESS;
    if (win::fullPath(spelled, target.path) != win::PathStatus::Ok || win::isDeviceForm(target.path) ||
        win::nameOf(target.path).empty()) {
        return false;
    }
    if (!::GetFileAttributesExW(sys(target.path).c_str(), GetFileExInfoStandard, &target.data)) {
        *error = ::GetLastError();
        return notFound(*error);
    }
    // A link is replaced at the file it leads to, so the link itself stays a link.
    if ((target.data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        std::wstring real;
        if (!win::finalPath(target.path, real) ||
            !::GetFileAttributesExW(sys(real).c_str(), GetFileExInfoStandard, &target.data)) {
            *error = ::GetLastError();
            return false;
        }
        target.path = real;
    }
    target.exists = true;
    return (target.data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool readOnly(const Target& target) {
    return target.exists && (target.data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

DWORD creationAttributes(const Target& target) {
    const DWORD kept = target.exists ? (target.data.dwFileAttributes & kKeptAttributes) : 0;
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// Why examine could not look at the target: a program holds it, or it is not what it was.
CommitStatus unexamined(const Target& target, DWORD error) {
    if (error == ERROR_SHARING_VIOLATION) {
        return CommitStatus::InUse;
    }
    return target.exists ? CommitStatus::Changed : CommitStatus::Failed;
}

Temporaries::~Temporaries() {
    if (!done && !kept.empty() && (placed || !keptIsLink)) {
        putBack(kept, bak, folder, targetName);
        kept.clear();
    } else if (!done && placed && kept.empty()) {
        removeNew(bak, folder, targetName);
    }
    if (!done && !version.empty()) {
        removeFile(version);
    }
    for (const std::wstring* temp : {&fresh, &backup, &kept}) {
        if (!temp->empty()) {
            removeFile(*temp);
        }
    }
}

}  // namespace tessivar::win::commit
