/*
 * Carries the side files of a change through an undo or a restore of its main file. Change records
 * are first turned into wanted states, prepareAlso compares those with the folder and chooses a
 * step per file, and placeAlso does the part that must precede the main file's commit. finishAlso
 * then either removes the leaving files or rolls back, depending on how that commit ended. One
 * vector of AlsoFile holds the texts, steps and progress between these calls, so it must pass
 * through them in this order. recordAlso stores what was found before the change, which lets a
 * later undo reverse this one.
 */
#include "transfer/undo_also.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "pools/block_folder.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

// The separator stays on the result, so folder + name gives a full path again: "a/b.blk" yields
// "a/". Outside Windows a backslash counts as part of the name.
std::string folderOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t cut = path.find_last_of("/\\");
#else
    const std::size_t cut = path.find_last_of('/');
#endif
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string nameOf(const std::string& path) {
    return path.substr(folderOf(path).size());
}

bool sameName(std::string_view a, std::string_view b) {
    return sameNameAnyCase(a, b);
}

// A name of a record that leads out of the folder is never followed.
bool plainName(const std::string& name) {
    // The colon is refused because on Windows it can introduce a drive or a stream. The backslash
    // is refused on every platform, even where folderOf does not split on it.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// Keeps one entry per file name, in any ASCII letter case. The state put last wins but takes the
// place of the first, so the order of first mention is kept.
void putState(std::vector<AlsoState>& states, AlsoState state) {
    for (AlsoState& known : states) {
        if (sameName(known.name, state.name)) {
            known = std::move(state);
            return;
        }
    }
    states.push_back(std::move(state));
}

void addStates(const ChangeRecord& record, std::vector<AlsoState>& states) {
    // The record's lists run in parallel, so a name without a version entry is dropped.
    const std::size_t count = std::min(record.alsoFiles.size(), record.alsoVersions.size());
    // Sizes and hashes count for the whole record or not at all: with two files but one hash, both
    // states are unknown and prepareAlso skips that comparison for both.
    const bool known = record.alsoSizes.size() >= count && record.alsoHashes.size() >= count;
    for (std::size_t k = 0; k < count; ++k) {
        putState(states, AlsoState{.name = record.alsoFiles[k],
                                   .version = record.alsoVersions[k],
                                   .known = known,
                                   .size = known ? record.alsoSizes[k] : 0,
                                   .hash = known ? record.alsoHashes[k] : 0});
    }
}

// Takes back what placeAlso did, newest step first.
void takeBack(std::vector<AlsoFile>& files) {
    // Each undone step clears its own marker, so a second call, such as finishAlso after a failed
    // placeAlso, finds nothing more to do.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (it->written) {
            // Only the file as written: another program's text in its place stays.
            FoundEntry now;
            if (findEntry(it->path, now) == ReadStatus::Ok && now.kind == FoundEntry::Kind::File &&
                now.text == it->text) {
                removeFile(it->path);
            }
            it->written = false;
        }
        // The file itself is still in the folder at this point, since only finishAlso removes it,
        // so the version kept for its leaving can go.
        if (it->step == AlsoFile::Step::Leave && !it->pending.versionPath.empty()) {
            removeFile(it->pending.versionPath);
            it->pending.versionPath.clear();
        }
    }
}

}  // namespace

std::vector<AlsoState> alsoStatesOf(const ChangeRecord& record) {
    std::vector<AlsoState> states;
    addStates(record, states);
    return states;
}

std::vector<AlsoState> alsoStatesBack(const std::vector<ChangeRecord>& records, std::size_t stop) {
    std::vector<AlsoState> states;
    // The record at stop is included, and a stop past the end takes in all records. If records 0
    // and 2 both name a file and stop is 2, the state from record 2 remains.
    for (std::size_t k = 0; k <= stop && k < records.size(); ++k) {
        addStates(records[k], states);  // an older change's state replaces a newer one's
    }
    return states;
}

// Stops at the first file that cannot go ahead, so on anything but Done the vector covers only
// part of the states and must not go on to placeAlso.
AlsoStatus prepareAlso(const std::string& mainPath, const std::vector<AlsoState>& states,
                       std::vector<AlsoFile>& files) {
    files.clear();
    const std::string folder = folderOf(mainPath);
    const std::string history = historyFolderOf(mainPath);
    for (const AlsoState& state : states) {
        // The main file's own name is refused too, because that file is put back by its own
        // commit.
        if (!plainName(state.name) || sameName(state.name, nameOf(mainPath))) {
            return AlsoStatus::VersionGone;
        }
        AlsoFile& file = files.emplace_back();
        file.state = state;
        file.path = folder + state.name;
        // Must come before findEntry, so that found describes the file after a commit cut short
        // has been settled.
        settleLeftovers(file.path);
        switch (findEntry(file.path, file.found)) {
            case ReadStatus::Ok:
                break;
            case ReadStatus::InUse:
                return AlsoStatus::Blocked;
            default:
                return AlsoStatus::Failed;
        }
        const FoundEntry::Kind kind = file.found.kind;
        if (kind == FoundEntry::Kind::Link || kind == FoundEntry::Kind::Other) {
            return AlsoStatus::Blocked;
        }
        const bool there = kind == FoundEntry::Kind::File;
        if (state.version.empty()) {
            file.step = there ? AlsoFile::Step::Leave : AlsoFile::Step::Nothing;
            // Refused now because the removal comes only after the main file's commit, when a
            // failure could no longer stop the undo.
            if (there && file.found.readOnly) {
                return AlsoStatus::Blocked;
            }
            continue;
        }
        // The text must be readable, match the recorded size and hash where known, and be of a
        // kind that may be put back. With a recorded size of 120 and 119 bytes read, the hash is
        // not even computed.
        if (readRegularEntry(blockPath(history, state.version), file.text) != ReadStatus::Ok ||
            (state.known && (file.text.size() != state.size || textHash(file.text) != state.hash)) ||
            !puttableText(file.path, file.text)) {
            return AlsoStatus::VersionGone;
        }
        if (!there) {
            file.step = AlsoFile::Step::Write;
        } else if (file.found.text == file.text) {
            // Nothing is written in this case, so a read-only file passes when its text is already
            // right.
            file.step = AlsoFile::Step::Nothing;
            file.kept = state.version;  // the same text: its version stands for it
        } else {
            return AlsoStatus::Stands;
        }
    }
    return AlsoStatus::Done;
}

AlsoStatus placeAlso(std::vector<AlsoFile>& files) {
    for (AlsoFile& file : files) {
        switch (file.step) {
            case AlsoFile::Step::Nothing:
                break;
            case AlsoFile::Step::Leave:
                // keepVersion works on the pending version that prepareVersion set up, so the
                // order matters. The text kept is the one prepareAlso read.
                if (prepareVersion(file.path, file.pending) != HistoryStatus::Done ||
                    keepVersion(file.path, file.found.text, file.pending) != HistoryStatus::Done) {
                    file.pending.versionPath.clear();  // keepVersion leaves nothing behind when it fails
                    takeBack(files);
                    return AlsoStatus::Failed;
                }
                file.kept = file.pending.versionName;
                break;
            case AlsoFile::Step::Write: {
                const CommitStatus status = replaceEntry(file.path, file.text, file.found);
                if (status != CommitStatus::Done) {
                    takeBack(files);
                    // The failed entry has written still false, so takeBack did not touch whatever
                    // stands at its name.
                    return status == CommitStatus::Changed  ? AlsoStatus::Stands
                           : status == CommitStatus::Failed ? AlsoStatus::Failed
                                                            : AlsoStatus::Blocked;
                }
                // Set only after a successful write. The Write step is chosen only where no file
                // stood, so taking it back means deleting the file, with no older text to restore.
                file.written = true;
                break;
            }
        }
    }
    return AlsoStatus::Done;
}

bool finishAlso(std::vector<AlsoFile>& files, bool committed) {
    if (!committed) {
        takeBack(files);
        return true;
    }
    bool all = true;
    for (const AlsoFile& file : files) {
        if (file.step == AlsoFile::Step::Leave) {
            // removeFile stands before && so that one failed removal does not keep the remaining
            // files from being tried.
            all = removeFile(file.path) && all;
        }
    }
    return all;
}

// Describes the files as found, not as they become. A file that came back gets an empty version,
// so undoing this change makes it leave; one that left names its kept version. That name is filled
// in by placeAlso, which must therefore run first.
void recordAlso(const std::vector<AlsoFile>& files, ChangeRecord& record) {
    record.alsoFiles.clear();
    record.alsoVersions.clear();
    record.alsoSizes.clear();
    record.alsoHashes.clear();
    for (const AlsoFile& file : files) {
        const bool there = file.found.kind == FoundEntry::Kind::File;
        record.alsoFiles.push_back(file.state.name);
        record.alsoVersions.push_back(there ? file.kept : std::string());
        record.alsoSizes.push_back(there ? file.found.text.size() : 0);
        record.alsoHashes.push_back(there ? textHash(file.found.text) : 0);
    }
}

bool sameNameAnyCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The size test comes first because std::equal reads as many characters from b as a has. Only
    // A to Z are folded; other bytes must match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string lastNameOf(const std::string& path) {
    return nameOf(path);
}

std::string folderPartOf(const std::string& path) {
    return folderOf(path);
}

bool isBlockFileName(const std::string& path) {
    const std::string name = nameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    // Only the last dot counts: "x.old.blk" is a block file, "x.blk.bak" is not.
    const std::string extension = name.substr(dot);
    return sameName(extension, ".blk") || sameName(extension, ".ebk");
}

bool isBlockCatalogue(const std::string& path) {
    return sameName(nameOf(path), "blocknew.cfg");
}

}  // namespace tessivar
