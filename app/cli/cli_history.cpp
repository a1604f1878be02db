// The history commands of the command line: a file's versions, and putting one back.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/file_io.h"
#include "platform/history.h"
#include "transfer/restore.h"
#include "transfer/undo.h"

namespace tessivar::cli {
namespace {

// A count the record does not know (-1) prints as nothing, or as null in JSON.
std::string countText(long long count) {
    // Zero is a known count and prints as 0; only a negative one leaves the field empty.
    return count < 0 ? std::string() : std::to_string(count);
}

nlohmann::ordered_json countJson(long long count) {
    // A json value made with no argument is null, which appendJson writes through dump.
    return count < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(count);
}

// appendJsonString copies most bytes from 0x80 up as they come, so the texts are put through
// validUtf8 first to keep the output valid.
nlohmann::ordered_json poolJson(std::string_view id, std::string_view text) {
    return {{"id", validUtf8(id)}, {"text", validUtf8(text)}};
}

}  // namespace

int listHistory(const Invocation& inv, Streams& s) {
    // The history is looked up by the resolved path, while the error below shows the path as it
    // was typed.
    const std::string path = resolvedPath(inv.operands[0]);
    const std::vector<HistoryVersion> versions = fileHistory(path);
    // The history of a file since removed still lists; a name that never was says so.
    if (versions.empty() && !pathExists(path)) {
        return s.fail("文件不存在：" + shownText(inv.operands[0]));
    }
    if (inv.json) {
        // Made as an array from the start, so a file that exists but has no versions gives [] and
        // not null.
        auto list = nlohmann::ordered_json::array();
        for (const HistoryVersion& v : versions) {
            const ChangeRecord& r = v.record;
            // Each inner pair begins with a string, which is why the library reads these nested
            // braces as objects and not as arrays.
            list.push_back(
                {{"version", v.number},
                 {"time", validUtf8(r.time)},
                 {"action", validUtf8(r.action)},
                 {"mode", validUtf8(r.mode)},
                 {"pool", poolJson(r.poolId, r.poolText)},
                 {"source", {{"file", validUtf8(r.sourceFile)}, {"pool", poolJson(r.sourcePoolId, r.sourcePoolText)}}},
                 {"before", countJson(r.before)},
                 {"after", countJson(r.after)},
                 {"size", v.size}});
        }
        appendJson(s.out, list);
        s.out += '\n';
        return kExitOk;
    }
    for (const HistoryVersion& v : versions) {
        const ChangeRecord& r = v.record;
        s.out += std::to_string(v.number);
        // Pointers, so that no text is copied. The line has no field for the text of the source
        // pool, which only the JSON form carries. Empty fields keep their TAB, so each version
        // gives eleven fields in fixed places.
        for (const std::string* field :
             {&r.time, &r.action, &r.mode, &r.poolId, &r.poolText, &r.sourceFile, &r.sourcePoolId}) {
            s.out += '\t';
            s.out += listField(*field);
        }
        s.out += '\t' + countText(r.before) + '\t' + countText(r.after) + '\t' + std::to_string(v.size) + '\n';
    }
    return kExitOk;
}

int restore(const Invocation& inv, Streams& s) {
    const std::string& file = inv.operands[0];
    // The real run prints nothing to s.out when it succeeds; the counts below belong to the dry
    // run alone.
    if (!inv.dryRun) {
        bool fileLeft = false;
        const RestoreResult result = restoreVersion(file, inv.version, &fileLeft);
        if (result != RestoreResult::Done) {
            return s.fail(restoreMessage(result));
        }
        // The version has been restored by now, so a file left over is only a note on s.err and
        // the exit code stays that of success.
        if (fileLeft) {
            s.err += std::string(messages::kBlockFileLeft) + '\n';
        }
        return kExitOk;
    }
    const RestorePlan plan = planRestore(file, inv.version);
    // Refusals are worded by the same restoreMessage as in the real run.
    if (plan.result != RestoreResult::Done) {
        return s.fail(restoreMessage(plan.result));
    }
    if (inv.json) {
        auto pools = nlohmann::ordered_json::array();
        for (const PoolCountChange& p : plan.pools) {
            pools.push_back({{"path", p.path}, {"id", p.id}, {"text", p.text}, {"now", p.now}, {"after", p.after}});
        }
        appendJson(s.out, pools);
        s.out += '\n';
        return kExitOk;
    }
    for (const PoolCountChange& p : plan.pools) {
        // The last two fields are the pool's count now and after the restore: one going from 12 to
        // 15 ends in 12, a TAB and 15.
        s.out += listField(p.path) + '\t' + listField(p.id) + '\t' + listField(p.text) + '\t' + std::to_string(p.now) +
                 '\t' + std::to_string(p.after) + '\n';
    }
    return kExitOk;
}

}  // namespace tessivar::cli
