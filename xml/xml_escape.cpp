#include <cstddef>
#include <string>
#include <string_view>

#include "xml/document_scan.h"
#include "xml/xml_escape.h"

namespace tessivar {

namespace {

bool isLeadByte(char c) {
    return docread::isLead(static_cast<unsigned char>(c));
}

}  // namespace

void appendEscapedText(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isLeadByte(c)) {
            out += c;
            if (i + 1 < text.size()) {
                out += text[++i];
            }
            continue;
        }
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
}

std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedText(out, text);
    return out;
}

namespace {

// The replacement of a completed reference ("&...;"), or the reference itself when it is not one of ours.
std::string_view resolveReference(std::string_view ref) {
    if (ref == "&lt;") {
        return "<";
    }
    if (ref == "&gt;") {
        return ">";
    }
    if (ref == "&amp;") {
        return "&";
    }
    if (ref == "&apos;") {
        return "'";
    }
    if (ref == "&quot;" || ref == "&quote;") {
        return "\"";
    }
    return ref;
}

}  // namespace

std::string unescapeText(std::string_view text) {
    // Most texts hold no reference: taken as they are, without a pass byte by byte.
    if (text.find('&') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (isLeadByte(c)) {
            out += c;
            if (i + 1 < n) {
                out += text[i + 1];
            }
            i += 2;
            continue;
        }
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        // A reference runs to the next semicolon; another ampersand, a two-byte character or the end
        // breaks it off, and what was collected so far stays as it is.
        std::size_t j = i + 1;
        while (j < n && text[j] != ';' && text[j] != '&' && !isLeadByte(text[j])) {
            ++j;
        }
        if (j < n && text[j] == ';') {
            out += resolveReference(text.substr(i, j + 1 - i));
            i = j + 1;
        } else {
            out.append(text.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

}  // namespace tessivar
