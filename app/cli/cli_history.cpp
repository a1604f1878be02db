// The history commands of the command line: a file's versions, and putting one back.

#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/cli_parts.h"
#include "app/cli/text.h"
#include "platform/file_io.h"
#include "platform/history.h"
#include "transfer/restore.h"

namespace tessivar::cli {
namespace {

// A count the record does not know (-1) prints as nothing, or as null in JSON.
std::string countText(long long count) {
    return count < 0 ? std::string() : std::to_string(count);
}

std::string countJson(long long count) {
    return count < 0 ? std::string("null") : std::to_string(count);
}

void appendPool(std::string& out, std::string_view id, std::string_view text) {
    out += "{\"id\":";
    appendJsonString(out, validUtf8(id));
    out += ",\"text\":";
    appendJsonString(out, validUtf8(text));
    out += '}';
}

}  // namespace

int listHistory(const Invocation& inv, Streams& s) {
    const std::string path = resolvedPath(inv.operands[0]);
    const std::vector<HistoryVersion> versions = fileHistory(path);
    // The history of a file since removed still lists; a name that never was says so.
    if (versions.empty() && !pathExists(path))
        return s.fail("文件不存在：" + shownText(inv.operands[0]));
    if (inv.json) {
        s.out += '[';
        for (std::size_t i = 0; i < versions.size(); ++i) {
            const HistoryVersion& v = versions[i];
            const ChangeRecord& r = v.record;
            if (i > 0)
                s.out += ',';
            s.out += "{\"version\":" + std::to_string(v.number) + ",\"time\":";
            appendJsonString(s.out, validUtf8(r.time));
            s.out += ",\"action\":";
            appendJsonString(s.out, validUtf8(r.action));
            s.out += ",\"mode\":";
            appendJsonString(s.out, validUtf8(r.mode));
            s.out += ",\"pool\":";
            appendPool(s.out, r.poolId, r.poolText);
            s.out += ",\"source\":{\"file\":";
            appendJsonString(s.out, validUtf8(r.sourceFile));
            s.out += ",\"pool\":";
            appendPool(s.out, r.sourcePoolId, r.sourcePoolText);
            s.out += "},\"before\":" + countJson(r.before) + ",\"after\":" + countJson(r.after) +
                     ",\"size\":" + std::to_string(v.size) + '}';
        }
        s.out += "]\n";
        return kExitOk;
    }
    for (const HistoryVersion& v : versions) {
        const ChangeRecord& r = v.record;
        s.out += std::to_string(v.number);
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
    if (!inv.dryRun) {
        const RestoreResult result = restoreVersion(file, inv.version);
        return result == RestoreResult::Done ? kExitOk : s.fail(restoreMessage(result));
    }
    const RestorePlan plan = planRestore(file, inv.version);
    if (plan.result != RestoreResult::Done)
        return s.fail(restoreMessage(plan.result));
    if (inv.json) {
        s.out += '[';
        for (std::size_t i = 0; i < plan.pools.size(); ++i) {
            const PoolCountChange& p = plan.pools[i];
            if (i > 0)
                s.out += ',';
            s.out += "{\"path\":";
            appendJsonString(s.out, p.path);
            s.out += ",\"id\":";
            appendJsonString(s.out, p.id);
            s.out += ",\"text\":";
            appendJsonString(s.out, p.text);
            s.out += ",\"now\":" + std::to_string(p.now) + ",\"after\":" + std::to_string(p.after) + '}';
        }
        s.out += "]\n";
        return kExitOk;
    }
    for (const PoolCountChange& p : plan.pools) {
        s.out += listField(p.path) + '\t' + listField(p.id) + '\t' + listField(p.text) + '\t' + std::to_string(p.now) +
                 '\t' + std::to_string(p.after) + '\n';
    }
    return kExitOk;
}

}  // namespace tessivar::cli
