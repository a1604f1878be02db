#include "transfer/export_pool.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "platform/text.h"
#include "pools/code_list_messages.h"
#include "transfer/command_results.h"
#include "transfer/export_xlsx.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

constexpr std::string_view kLockName = ".tessivar.lock";
constexpr std::string_view kBlockCatalogue = "blocknew.cfg";
constexpr std::string_view kOwnBlock = "zxg.blk";
constexpr std::size_t kCatalogueRecord = 120;
constexpr std::size_t kCatalogueStemAt = 50;
constexpr std::size_t kCatalogueStemSize = 70;

std::size_t lastSeparator(std::string_view path) {
#ifdef _WIN32
    return path.find_last_of("\\/");
#else
    return path.find_last_of('/');
#endif
}

std::string folderOf(const std::string& path) {
    const std::size_t at = lastSeparator(path);
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t at = lastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether the block catalogue of folder (its blocknew.cfg) lists the .blk named name. A catalogue that
// does not read as whole records cannot say which blocks it lists: then every .blk beside it counts.
bool catalogueLists(const std::string& folder, std::string_view name) {
    std::string catalogue;
    const ReadStatus read = readRegularFile(folder + std::string(kBlockCatalogue), catalogue);
    if (read == ReadStatus::Missing) {
        return false;
    }
    if (read != ReadStatus::Ok || catalogue.size() % kCatalogueRecord != 0) {
        return true;
    }
    const std::string_view stem = name.substr(0, name.size() - 4);
    for (std::size_t at = 0; at < catalogue.size(); at += kCatalogueRecord) {
        std::string_view field(catalogue.data() + at + kCatalogueStemAt, kCatalogueStemSize);
        field = field.substr(0, field.find('\0'));
        std::string spelled;
        if (sameIgnoringCase(field, stem) || (gbkToUtf8(field, spelled) && sameIgnoringCase(spelled, stem))) {
            return true;
        }
    }
    return false;
}

// A trader's 自选股 or one of the custom blocks: a list the stock program shows, written by a transfer
// into it (with its .bak), never replaced by an export.
bool isBlock(const std::string& path) {
    const std::string name = nameOf(path);
    if (name.size() < 4 || !sameIgnoringCase(std::string_view(name).substr(name.size() - 4), ".blk")) {
        return false;
    }
    return sameIgnoringCase(name, kOwnBlock) || catalogueLists(folderOf(path), name);
}

// The files the tool keeps beside a pool file or in any folder it writes: never an export's target.
bool isOwnFile(const std::string& out, const std::string& poolFile) {
    const std::string pool = resolvedPath(poolFile);
    if (sameFile(out, pool + ".bak") || sameFile(out, poolFile + ".bak") || sameFile(out, undoSwapPath(pool)) ||
        sameFile(out, folderOf(pool) + std::string(kLockName))) {
        return true;
    }
    const std::string real = resolvedPath(out);
    return nameOf(out) == kLockName || nameOf(real) == kLockName || isHistoryEntry(out) || isHistoryEntry(real);
}

ExportResult refusal(const ExportRequest& request, const std::string& out) {
    // A pool file may carry any name, also one that passes for a list.
    if (sameFile(out, request.poolFile)) {
        return ExportResult::OntoPoolFile;
    }
    if (isOwnFile(out, request.poolFile)) {
        return ExportResult::OntoOwnFile;
    }
    if (isBlock(out) || isBlock(resolvedPath(out))) {
        return ExportResult::OntoBlock;
    }
    return ExportResult::Done;
}

ExportResult replaced(CommitStatus status) {
    switch (status) {
        case CommitStatus::Done:
            return ExportResult::Done;
        case CommitStatus::ReadOnly:
        case CommitStatus::InUse:
            return ExportResult::ReadOnlyOrHeld;
        case CommitStatus::Changed:
            return ExportResult::ChangedMeanwhile;
        default:
            return ExportResult::NotSaved;
    }
}

// Under the folder's lock: what stands at out is kept as a version, replaced, and the change recorded.
ExportResult writeOut(const ExportRequest& request, const std::string& out, std::string_view bytes) {
    FoundEntry found;
    switch (findEntry(out, found)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::InUse:
            return ExportResult::ReadOnlyOrHeld;
        default:
            return ExportResult::Unreadable;
    }
    if (found.kind == FoundEntry::Kind::Other) {
        return ExportResult::NotAFile;
    }
    if (found.kind == FoundEntry::Kind::File && found.readOnly) {
        return ExportResult::ReadOnlyOrHeld;
    }

    PendingVersion pending;
    switch (prepareVersion(out, pending)) {
        case HistoryStatus::Done:
            break;
        case HistoryStatus::NotAFolder:
            return ExportResult::HistoryNotAFolder;
        case HistoryStatus::Failed:
            return ExportResult::NotSaved;
    }
    // Only a file has a text to keep: a link is replaced as an entry, and what it leads to stays.
    const bool keeps = found.kind == FoundEntry::Kind::File && !pending.versionPath.empty();
    if (keeps && keepVersion(out, found.text, pending) != HistoryStatus::Done) {
        return ExportResult::NotSaved;
    }
    const ExportResult result = replaced(replaceEntry(out, bytes, found));
    if (result != ExportResult::Done) {
        if (keeps) {
            removeFile(pending.versionPath);
        }
        return result;
    }

    ChangeRecord record;
    record.file = nameOf(out);
    record.action = "export";
    record.sourceFile = request.poolFile;
    record.sourcePoolId = gbkToUtf8(request.poolId);
    record.sourcePoolText = gbkToUtf8(request.poolText);
    if (keeps) {
        record.versionName = pending.versionName;
        record.sizeBefore = found.text.size();
        record.hashBefore = textHash(found.text);
    }
    record.sizeAfter = bytes.size();
    record.hashAfter = textHash(bytes);
    // The list is written either way; without its record an undo will not vouch for it.
    recordChange(out, std::move(record));
    return ExportResult::Done;
}

}  // namespace

ExportOutcome exportPoolTo(const ExportRequest& request, const EntryValues& entries, const FileTextToUtf8& toUtf8) {
    ExportOutcome outcome;
    // A workbook passes the CSV's checks first: every entry tells its stock, every value converts.
    const bool workbook = isXlsxName(request.outFile);
    const CodeListKind kind = workbook ? CodeListKind::Csv : codeListKind(request.outFile);
    if (kind == CodeListKind::None) {
        outcome.result = ExportResult::UnknownKind;
        return outcome;
    }
    // The entry itself, links at it not followed: it is what the rename replaces.
    const std::string out = absolutePath(request.outFile);
    if (out.empty()) {
        outcome.result = ExportResult::NotSaved;
        return outcome;
    }
    outcome.result = refusal(request, out);
    if (outcome.result != ExportResult::Done) {
        return outcome;
    }
    outcome.written = writeCodeList(entries, kind, request.format, toUtf8);
    if (outcome.written.status != CodeListWriteStatus::Written) {
        outcome.result = ExportResult::NotWritten;
        return outcome;
    }

    FolderLock lock;
    outcome.result = detail::lockResult<ExportResult>(lock.acquire(out), {.held = ExportResult::Done,
                                                                          .busy = ExportResult::TransferRunning,
                                                                          .notAFile = ExportResult::LockNotAFile,
                                                                          .failed = ExportResult::NotSaved});
    if (outcome.result != ExportResult::Done) {
        return outcome;
    }
    // Temporaries a killed export left; a link at OUT leads elsewhere, where this lock is not held.
    if (entryKind(out) != EntryKind::Link) {
        settleLeftovers(out);
    }
    if (workbook) {
        std::optional<std::string> book = xlsxExportBytes(request, out, entries, toUtf8);
        if (!book) {
            outcome.result = ExportResult::NotSaved;
            return outcome;
        }
        outcome.written.bytes = std::move(*book);
    }
    outcome.result = writeOut(request, out, outcome.written.bytes);
    if (outcome.result == ExportResult::Done) {
        outcome.stocks = entries.size();
    }
    return outcome;
}

bool isExportName(std::string_view path) {
    return isXlsxName(path) || codeListKind(path) != CodeListKind::None;
}

std::string exportMessage(const ExportRequest& request, const ExportOutcome& outcome, const FileTextToUtf8& toUtf8) {
    using namespace messages;
    switch (outcome.result) {
        case ExportResult::Done:
            return "已将 " + gbkToUtf8(request.poolText) + " 导出到 " + nameOf(absolutePath(request.outFile)) +
                   "，共 " + std::to_string(outcome.stocks) + " 支股票";
        case ExportResult::UnknownKind:
            return std::string(kExportUnknownKind);
        case ExportResult::NotWritten:
            return codeListWriteMessage(outcome.written, request.format, toUtf8);
        case ExportResult::OntoPoolFile:
            return std::string(kExportOntoPool);
        case ExportResult::OntoOwnFile:
            return std::string(kExportOntoOwnFile);
        case ExportResult::OntoBlock:
            return std::string(kExportOntoBlock);
        case ExportResult::NotAFile:
            return std::string(kExportNotAFile);
        case ExportResult::ReadOnlyOrHeld:
            return std::string(kExportReadOnlyOrHeld);
        case ExportResult::Unreadable:
            return std::string(kExportUnreadable);
        case ExportResult::ChangedMeanwhile:
            return std::string(kExportChangedMeanwhile);
        case ExportResult::TransferRunning:
            return std::string(kExportTransferRunning);
        case ExportResult::LockNotAFile:
            return std::string(kExportLockNotAFile);
        case ExportResult::HistoryNotAFolder:
            return std::string(kExportHistoryNotAFolder);
        case ExportResult::NotSaved:
            break;
    }
    return std::string(kExportNotSaved);
}

}  // namespace tessivar
