#pragma once
// Shared by the two file seams: the fault hook, the names of temporary and lock files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/large_pages.h"

namespace tessivar::detail {

// True when the test hook wants this step of a replacement to fail.
bool stepFails(WriteStep step);
// The outcome of a step that has just run, as the test hook lets it stand: the hook is asked after the
// step and given its result, so that a step left out cannot hide behind the hook's fault.
bool stepHolds(WriteStep step, bool succeeded);

// Kinds of temporary file beside a target: its new text, its new undo copy, the previous undo copy
// kept until the target is in place, and the one file of replaceFileContent.
inline constexpr char kNewText = 'n';
inline constexpr char kNewBackup = 'b';
inline constexpr char kKeptBackup = 'k';
inline constexpr char kReplacement = 'r';

// A file name (no folder) of fixed, short length for a temporary file of the given kind beside the
// file named targetName (its last path component); attempt makes retries differ.
std::string temporaryName(std::string_view targetName, char kind, unsigned long processId, unsigned attempt);

// True when fileName is a temporary name made for targetName in any letter case; kind (if given) receives
// its kind, spelledAlike (if given) whether it was made for targetName spelled exactly so. Where a folder
// tells names apart by case, only a temporary spelled alike is the target's own.
bool isTemporaryFor(std::string_view fileName, std::string_view targetName, char* kind, bool* spelledAlike = nullptr);

// The name with each ASCII letter in the other case, to ask a folder whether it finds names blind to case.
std::string otherCase(std::string_view name);

// What stands at path once a folder was made there (or found standing), as makeHiddenFolder answers.
FolderStatus folderMade(const std::string& path);

// The lock file of a folder's transfers.
inline constexpr std::string_view kLockName = ".tessivar.lock";

// False when the name (last path component) is too long to take ".bak" within the 255 bytes a name
// may have.
bool nameLeavesRoomForBak(std::string_view targetName);

// Reads to the end into data by readSome(into, room), which gives the bytes read, 0 at the end and a
// negative count on failure. The size is a hint: a file that grows meanwhile is read to its new end.
// The bytes go through a small buffer that stays in the cache and are appended to room reserved (and
// advised as a large block) up front, so that the large block is written once, not zeroed first by a
// resize and then overwritten by the read.
template <class ReadSome>
bool readGrowing(std::uint64_t sizeHint, std::string& data, ReadSome readSome) {
    if (sizeHint >= data.max_size()) {
        return false;
    }
    data.clear();
    // One more byte than the hint, so that the read which finds the end never makes the block grow.
    reserveLarge(data, static_cast<std::size_t>(sizeHint) + 1);
    char chunk[1 << 16];
    for (;;) {
        const std::int64_t got = readSome(chunk, sizeof chunk);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        data.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace tessivar::detail
