/*
 * Builds the UTF-8 texts of the history window and of the questions and messages around undoing
 * and restoring. listHistory fetches a file's versions and turns each into a row through
 * historyRow, which formats time and action with shownTime and actionWord. The question and
 * message builders only assemble text from their arguments; asking the user and acting on the
 * answer are left to the caller.
 */
#include "ui/history_view.h"

#include <utility>

#include "ui/texts.h"

namespace tessivar::ui {

// Both separators count on every platform. In UTF-8 no byte of a multi-byte character equals
// either one, so the cut never splits a character.
std::string lastPathPart(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string shownTime(std::string_view t) {
    // yyyy-mm-ddThh:mm:ss followed by Z or an offset.
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') {
        return std::string(t);
    }
    // The offset is dropped without being applied, so the row shows the clock time as recorded.
    return std::string(t.substr(0, 10)) + " " + std::string(t.substr(11, 8));
}

std::string actionWord(const ChangeRecord& record) {
    const std::string& a = record.action;
    if (a == "transfer") {
        if (record.mode == "overwrite") {
            return std::string(texts::kModeOverwrite);
        }
        if (record.mode == "append") {
            return std::string(texts::kModeAppend);
        }
        if (record.mode == "intersect") {
            return std::string(texts::kModeIntersect);
        }
        // A transfer with an unknown mode shows as the plain word "transfer".
        return a;
    }
    struct Word {
        std::string_view action, word;
    };
    // add, remove and move are edits of single stocks: they show as one.
    static constexpr Word kWords[] = {
        {"import", "导入"},
        {"undo", "撤销"},
        {"restore", "恢复"},
        {"edit", "编辑"},
        {"add", "编辑"},
        {"remove", "编辑"},
        {"move", "编辑"},
        {"block-new", "新建板块"},
        {"block-rename", "重命名板块"},
        {"block-delete", "删除板块"},
        {"export", "导出"},
    };
    for (const Word& w : kWords) {
        if (a == w.action) {
            return std::string(w.word);
        }
    }
    return a;
}

HistoryRow historyRow(const HistoryVersion& version) {
    const ChangeRecord& r = version.record;
    HistoryRow row;
    row.time = shownTime(r.time);
    row.action = actionWord(r);
    row.pool = r.poolText.empty() ? r.poolId : r.poolText;
    // A negative count means there is none. Before -1 and after 12 give "-→12", while two negative
    // counts leave the column empty.
    if (r.before >= 0 || r.after >= 0) {
        auto count = [](long long n) { return n >= 0 ? std::to_string(n) : std::string("-"); };
        row.counts = count(r.before) + "→" + count(r.after);
    }
    row.versionPath = version.path;
    return row;
}

HistoryListing listHistory(const std::string& file, std::string summary) {
    HistoryListing listing;
    listing.file = file;
    listing.title = lastPathPart(file) + std::string(texts::kHistoryTitleSuffix);
    for (const HistoryVersion& v : fileHistory(file)) {
        listing.rows.push_back(historyRow(v));
    }
    // A summary given by the caller wins; otherwise three rows give the number 3 between prefix
    // and suffix.
    if (summary.empty()) {
        summary = listing.rows.empty() ? std::string(texts::kHistoryNone)
                                       : std::string(texts::kHistoryCountPrefix) + std::to_string(listing.rows.size()) +
                                             std::string(texts::kHistoryCountSuffix);
    }
    listing.summary = std::move(summary);
    return listing;
}

std::string forcedUndoQuestion(const UndoCheck& check) {
    // Any result other than ChangedSince gets the NotRecorded wording, so the caller must ask only
    // for those two.
    std::string q(check.result == UndoResult::ChangedSince ? texts::kUndoChangedSinceQuestion
                                                           : texts::kUndoNotRecordedQuestion);
    q += "\n\n";
    q += texts::kUndoFileLine;
    q += check.fileName;
    q += "\n";
    q += texts::kUndoTimeLine;
    q += check.time.empty() ? std::string(texts::kUndoNoTime) : shownTime(check.time);
    return q;
}

std::string restoreQuestion(const std::string& fileName, const std::string& time,
                            const std::vector<PoolCountChange>& pools) {
    // The time goes in as given, without shownTime, so the caller passes it already formatted.
    std::string q = "将 " + fileName + " 恢复到 " + time + " 执行前的内容？\n\n";
    if (pools.empty()) {
        q += texts::kRestoreNoCountChanges;
        q += "\n";
    }
    for (const PoolCountChange& p : pools) {
        // A pool without a display text is named by its id; counts 5 and 8 read "5 → 8 支".
        q +=
            (p.text.empty() ? p.id : p.text) + "：" + std::to_string(p.now) + " → " + std::to_string(p.after) + " 支\n";
    }
    q += "\n";
    q += texts::kRestoreUndoable;
    return q;
}

std::string restoreDoneMessage(const std::string& fileName, const std::string& time) {
    // isFailureMessage recognises a done message by this opening "已将 " and takes a "；" in it as an
    // added failure, so changing the wording can make a success show the failure mark.
    return "已将 " + fileName + " 恢复到 " + time + " 执行前的内容，撤销上次执行可退回";
}

}  // namespace tessivar::ui
