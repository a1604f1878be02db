#pragma once
// The inside of a history folder, shared by platform/history*.cpp only: how its names are read and
// spelled, the journal's line format, and the journal's upkeep (set aside, retention, compaction).

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/history.h"

namespace tessivar::detail {

#ifdef _WIN32
inline constexpr std::string_view kSeparators = "/\\";
inline constexpr char kSeparator = '\\';
#else
inline constexpr std::string_view kSeparators = "/";
inline constexpr char kSeparator = '/';
#endif

// Versions are 16 hex digits: the milliseconds of their making and a counter, so that a listing sorts
// by age; a copy is written under the name and this ending first.
inline constexpr std::size_t kVersionNameLength = 16;
inline constexpr std::string_view kCopyEnding = ".tmp";
// Records only grow; past this size the journal is rewritten without those whose versions are gone, once
// that halves it. The newest record of each file stays, as the undo asks for it.
inline constexpr std::uint64_t kCompactFrom = 1ULL << 20;
inline constexpr std::string_view kCompactName = "journal-compact.tmp";

std::string folderPart(const std::string& path);
std::string namePart(const std::string& path);
std::string joined(const std::string& folder, std::string_view name);
// A file's name as the volume tells names apart: Windows folds the case of ASCII letters.
std::string fileKey(std::string_view name);
bool sameName(std::string_view a, std::string_view b);

bool isVersionName(std::string_view name);
std::string hex16(std::uint64_t value);

// The journal's line of a record, its newline included.
std::string recordLine(const ChangeRecord& r);
// One line as a record of ours; false for anything else, however well-formed.
bool parseRecord(std::string_view line, ChangeRecord& r);

enum class JournalState { Missing, Ours, NotOurs };

// The journal's records, oldest first. A journal that is no regular file, or has a line that is no record
// of ours, or a last line cut short, is NotOurs; records then holds the lines that do read.
JournalState readJournal(const std::string& journal, std::vector<ChangeRecord>& records, std::uint64_t* size = nullptr);

// A name of the folder that is free, also with the copy ending when ending is empty (a version's name).
std::string freshName(const std::string& folder, std::string_view prefix, std::string_view ending);

// Moves a journal that does not read as ours to a name of its own and begins a new one with the records
// it still held. False when it cannot be moved: nothing may then be appended.
bool setJournalAside(const std::string& folder, const std::vector<ChangeRecord>& salvaged);

// Drops the versions past the per-file count and then the folder's bytes, oldest first; never one that
// newest names. Gives the names of the versions left.
std::set<std::string> applyRetention(const std::string& folder, const std::vector<ChangeRecord>& records,
                                     const ChangeRecord& newest);

// Rewrites a large journal without the records that name no version left, when that halves it; written
// whole beside it first, so that a kill leaves the old journal or the new one.
void compactJournal(const std::string& folder, const std::vector<ChangeRecord>& records,
                    const std::set<std::string>& left);

}  // namespace tessivar::detail
