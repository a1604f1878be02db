// JSON as every listing writes it: one escaping for every text.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/cli/cli_parts.h"

namespace tessivar::cli {

// Control characters are escaped, DEL and the C1 range too (some terminals obey those).
void appendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto appendEscape = [&](unsigned char u) {
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    };
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            appendEscape(u);
        } else if (u == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            appendEscape(static_cast<unsigned char>(utf8[++i]));
        } else {
            out += c;
        }
    }
    out += '"';
}

// The library's own writer would spell TAB as \t, hex in lower case, leave DEL and C1 as they are,
// and throw on bytes that are not UTF-8.
void appendJson(std::string& out, const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        out += '{';
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (member != value.begin()) {
                out += ',';
            }
            appendJsonString(out, member.key());
            out += ':';
            appendJson(out, member.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendJson(out, value[i]);
        }
        out += ']';
    } else if (value.is_string()) {
        appendJsonString(out, value.get_ref<const std::string&>());
    } else {
        out += value.dump();  // a number, null
    }
}

}  // namespace tessivar::cli
