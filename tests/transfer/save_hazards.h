#pragma once
// What an adversary puts at or beside a file a command is about to save: each hazard, and the refusal a
// command that writes through the checked save must answer it with. Shared by the edit, block and
// command-line attacks, so that every writer is judged against one list.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"

namespace tessivar::testing {

// A folder holding the file a command saves; target is the path the command is given.
struct SaveScene {
    TempDir dir;
    std::string name;
    std::string target;
    FolderLock otherCommand;
    std::vector<std::shared_ptr<void>> heldByAnotherProgram;  // let go before the folder goes

    SaveScene(const std::string& fileName, const std::string& content) : name(fileName), target(dir.file(fileName)) {
        writeBytes(target, content);
    }
    SaveScene(const SaveScene&) = delete;
    SaveScene& operator=(const SaveScene&) = delete;
    ~SaveScene() { heldByAnotherProgram.clear(); }

    // Everything in the folder, the history's versions included, the lock file left out (it may stay):
    // a folder as "<folder>", anything else that is no file as "<other>", a link by where it points.
    [[nodiscard]] std::map<std::string, std::string> everything() const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            const std::string at = pathText(fs::relative(entry.path(), dir.path()));
            if (at == ".tessivar.lock") {
                continue;
            }
            const fs::file_status status = entry.symlink_status();
            if (fs::is_symlink(status)) {
                found[at] = "<link to " + pathText(fs::read_symlink(entry.path())) + ">";
            } else if (fs::is_directory(status)) {
                found[at] = "<folder>";
            } else if (fs::is_regular_file(status)) {
                found[at] = readBytes(pathText(entry.path()));
            } else {
                found[at] = "<other>";
            }
        }
        return found;
    }
};

struct SaveHazard {
    const char* name;
    std::function<void(SaveScene&)> arrange;
    TransferResult expected;
};

inline void PrintTo(const SaveHazard& h, std::ostream* os) {
    *os << h.name;
}

#ifdef _WIN32
// Opens path as another program would, for as long as the scene stands.
inline void holdOpen(SaveScene& s, const std::string& path, DWORD share) {
    const HANDLE h = CreateFileW(fromPathText(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    s.heldByAnotherProgram.emplace_back(h, [](void* handle) { CloseHandle(handle); });
}
#endif

inline void makeReadOnly(const std::string& path) {
    namespace fs = std::filesystem;
    fs::permissions(fromPathText(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Each hazard a save must refuse with the files left byte for byte; content is what the target held.
inline std::vector<SaveHazard> saveHazards(const std::string& content) {
    namespace fs = std::filesystem;
    std::vector<SaveHazard> hazards{
        {"TargetIsAFolder",
         [](SaveScene& s) {
             s.target = s.dir.file("folder-" + s.name);
             fs::create_directory(fromPathText(s.target));
         },
         TransferResult::TargetFileUnreadable},
        {"TargetInAFolderThatIsGone", [](SaveScene& s) { s.target = s.dir.file("gone/" + s.name); },
         TransferResult::TargetFileMissing},
        {"BakIsAFolder", [](SaveScene& s) { fs::create_directory(fromPathText(s.target + ".bak")); },
         TransferResult::BackupNotAFile},
        {"ReadOnlyBak",
         [](SaveScene& s) {
             writeBytes(s.target + ".bak", "an earlier undo copy");
             makeReadOnly(s.target + ".bak");
         },
         TransferResult::BackupReadOnly},
        {"LockIsAFolder", [](SaveScene& s) { fs::create_directory(s.dir.path() / ".tessivar.lock"); },
         TransferResult::LockNotAFile},
        {"AnotherCommandHoldsTheFolder",
         [](SaveScene& s) { ASSERT_EQ(s.otherCommand.acquire(s.target), FolderLock::Status::Held); },
         TransferResult::TransferRunning},
        {"NoRoomForTheBakName",
         [content](SaveScene& s) {
             s.target = s.dir.file(std::string(252 - s.name.size(), 't') + s.name);
             writeBytes(s.target, content);
         },
         TransferResult::TargetNameTooLong},
    };
#ifndef _WIN32
    hazards.insert(hazards.end(),
                   {
                       {"TargetIsAFifo",
                        [](SaveScene& s) {
                            s.target = s.dir.file("fifo-" + s.name);
                            ASSERT_EQ(::mkfifo(s.target.c_str(), 0600), 0);
                        },
                        TransferResult::TargetFileUnreadable},
                       {"TargetIsALinkToNothing",
                        [](SaveScene& s) {
                            s.target = s.dir.file("dangling-" + s.name);
                            fs::create_symlink("nowhere", fromPathText(s.target));
                        },
                        TransferResult::TargetFileMissing},
                       // Judged by the mode bits, so also when run as root.
                       {"ReadOnlyTarget", [](SaveScene& s) { makeReadOnly(s.target); }, TransferResult::TargetReadOnly},
                       {"ReadOnlyTargetBehindALink",
                        [](SaveScene& s) {
                            makeReadOnly(s.target);
                            s.target = s.dir.file("link-" + s.name);
                            fs::create_symlink(s.name, fromPathText(s.target));
                        },
                        TransferResult::TargetReadOnly},
                   });
#else
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    hazards.insert(
        hazards.end(),
        {
            {"TargetHeldSharingEverything", [](SaveScene& s) { holdOpen(s, s.target, kShareAll); },
             TransferResult::TargetInUse},
            {"TargetHeldWithoutSharing", [](SaveScene& s) { holdOpen(s, s.target, 0); }, TransferResult::TargetInUse},
            {"BakHeldSharingEverything",
             [](SaveScene& s) {
                 writeBytes(s.target + ".bak", "an earlier undo copy");
                 holdOpen(s, s.target + ".bak", kShareAll);
             },
             TransferResult::BackupInUse},
            {"ReadOnlyTarget",
             [](SaveScene& s) {
                 ASSERT_NE(SetFileAttributesW(fromPathText(s.target).c_str(), FILE_ATTRIBUTE_READONLY), 0);
             },
             TransferResult::TargetReadOnly},
            {"TargetIsADeviceName", [](SaveScene& s) { s.target = s.dir.file("aux.xml"); }, TransferResult::DeviceName},
        });
#endif
    return hazards;
}

inline std::string hazardName(const ::testing::TestParamInfo<SaveHazard>& info) {
    return info.param.name;
}

// Every step of the one save, the version into the history included: failing any (a full disk fails
// Write or Flush) must leave the target, its .bak and the history as they were.
inline std::vector<WriteStep> everyWriteStep() {
    return {WriteStep::Open,   WriteStep::Write,       WriteStep::Flush,   WriteStep::Close,
            WriteStep::Backup, WriteStep::PlaceBackup, WriteStep::Replace, WriteStep::Version};
}

inline std::string writeStepName(const ::testing::TestParamInfo<WriteStep>& info) {
    static const char* const steps[] = {"Open",   "Write",       "Flush",   "Close",
                                        "Backup", "PlaceBackup", "Replace", "Version"};
    return steps[static_cast<int>(info.param)];
}

// Fails one step of every save while it stands.
class FailingStep {
public:
    explicit FailingStep(WriteStep step) {
        failing() = step;
        reached() = false;
        setWriteFaultHook([](WriteStep at) {
            if (at == failing()) {
                reached() = true;
                return true;
            }
            return false;
        });
    }
    FailingStep(const FailingStep&) = delete;
    FailingStep& operator=(const FailingStep&) = delete;
    ~FailingStep() { setWriteFaultHook(nullptr); }
    [[nodiscard]] static bool wasReached() { return reached(); }

private:
    static WriteStep& failing() {
        static WriteStep step = WriteStep::Open;
        return step;
    }
    static bool& reached() {
        static bool at = false;
        return at;
    }
};

}  // namespace tessivar::testing
