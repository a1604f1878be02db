/*
 * Reads a zipped workbook from memory and answers questions about its cells. A call to open walks
 * the zip's central directory and fills one map from part name to unpacked bytes; the lookups
 * after it read only that map. XML is searched as plain text with small helpers that cut out
 * sections, elements and attributes, with no parser behind them. A cell's style number is the link
 * between the sheet and the styles part: pass it to bold. Until open has filled the map, lookups
 * find no part and return empty results.
 */
#pragma once
// Just enough of an .xlsx reader to check what a spreadsheet program will show: the zip's parts
// (stored or deflated), the first sheet's cells with their types, shared strings resolved, and whether a
// cell's style is bold.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessivar::testing {

class XlsxReader {
public:
    struct Cell {
        std::string ref;  // "A1"
        bool text = false;
        std::string value;  // a string cell's text, a number cell's digits as written
        // Index into cellXfs, the argument that bold expects.
        int style = 0;
    };

    // False when bytes are no zip whose every part inflates.
    bool open(const std::string& bytes) {
        parts_.clear();
        // The end record follows the parts and the directory, so the search runs from the back.
        // Its fixed portion is 22 bytes, which must fit before the count and offset are read.
        const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
        if (end == std::string::npos || end + 22 > bytes.size()) {
            return false;
        }
        const std::size_t count = u16(bytes, end + 10);
        std::size_t at = u32(bytes, end + 16);
        for (std::size_t i = 0; i < count; ++i) {
            if (at + 46 > bytes.size() || bytes.compare(at, 4, "PK\x01\x02", 4) != 0) {
                return false;
            }
            const unsigned method = u16(bytes, at + 10);
            const std::size_t packed = u32(bytes, at + 20);
            const std::size_t size = u32(bytes, at + 24);
            const std::size_t nameSize = u16(bytes, at + 28);
            const std::size_t local = u32(bytes, at + 42);
            const std::string name = bytes.substr(at + 46, nameSize);
            // A directory entry is 46 fixed bytes plus name, extra field and comment, all of
            // varying length. With the 24-character name xl/worksheets/sheet1.xml and neither of
            // the others, the next entry starts 70 bytes on.
            at += 46 + nameSize + u16(bytes, at + 30) + u16(bytes, at + 32);
            if (local + 30 > bytes.size()) {
                return false;
            }
            // The local header carries its own name and extra lengths, and its extra field may
            // differ from the directory's, so the data's start is worked out from the local ones.
            const std::size_t data = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
            if (data + packed > bytes.size()) {
                return false;
            }
            std::optional<std::string> part = method == 0
                                                  ? std::optional<std::string>(bytes.substr(data, packed))
                                                  : inflated(std::string_view(bytes).substr(data, packed), size);
            if (!part || part->size() != size) {
                return false;
            }
            parts_[name] = std::move(*part);
        }
        return true;
    }

    // The pointer leads into the map and holds until the next open; null means no such part.
    [[nodiscard]] const std::string* part(const std::string& name) const {
        const auto it = parts_.find(name);
        return it == parts_.end() ? nullptr : &it->second;
    }

    // The first sheet's cells in the order written.
    [[nodiscard]] std::vector<Cell> cells() const {
        std::vector<Cell> found;
        const std::string* sheet = part("xl/worksheets/sheet1.xml");
        if (sheet == nullptr) {
            return found;
        }
        const std::vector<std::string> strings = sharedStrings();
        // The trailing space keeps cols and col elements from matching as cells.
        for (std::size_t at = sheet->find("<c "); at != std::string::npos; at = sheet->find("<c ", at + 1)) {
            const std::size_t close = sheet->find('>', at);
            const std::string head = sheet->substr(at, close - at);
            Cell cell;
            cell.ref = attribute(head, "r");
            // A cell without the attribute gives an empty text, which atoi turns into style 0.
            cell.style = std::atoi(attribute(head, "s").c_str());
            const std::string type = attribute(head, "t");
            // A self-closed cell has no value of its own; searching on from it would pick up the
            // value of a later cell.
            if (head.back() != '/') {
                const std::size_t v = sheet->find("<v>", close);
                const std::size_t vEnd = sheet->find("</v>", v);
                cell.value = sheet->substr(v + 3, vEnd - v - 3);
            }
            if (type == "s") {
                cell.text = true;
                // For a shared string the value is a position in the table: 3 takes the fourth
                // string, and a position past the end shows as a question mark.
                const auto index = static_cast<std::size_t>(std::atoi(cell.value.c_str()));
                cell.value = index < strings.size() ? strings[index] : "?";
            } else if (type == "str" || type == "inlineStr") {
                cell.text = true;
            }
            found.push_back(std::move(cell));
        }
        return found;
    }

    // Whether the cell style (an index into cellXfs) takes a bold font.
    [[nodiscard]] bool bold(int style) const {
        const std::string* styles = part("xl/styles.xml");
        if (styles == nullptr) {
            return false;
        }
        // Two lookups in a row: style 2 takes the third xf, and its fontId of 1 takes the second
        // font, which is bold if it holds an empty b element. Cutting out cellXfs first keeps the
        // xf entries of cellStyleXfs from shifting the count.
        const std::vector<std::string> xfs = elements(section(*styles, "cellXfs"), "<xf ");
        if (style < 0 || static_cast<std::size_t>(style) >= xfs.size()) {
            return false;
        }
        const auto font = static_cast<std::size_t>(std::atoi(attribute(xfs[style], "fontId").c_str()));
        const std::vector<std::string> fonts = elements(section(*styles, "fonts"), "<font>");
        return font < fonts.size() && fonts[font].find("<b/>") != std::string::npos;
    }

    // The value of name="…" in an element's text.
    static std::string attribute(std::string_view element, std::string_view name) {
        // The leading space and the closing equals sign make the name match whole, so asking for t
        // does not find ht.
        const std::string key = " " + std::string(name) + "=\"";
        const std::size_t at = element.find(key);
        if (at == std::string_view::npos) {
            return {};
        }
        const std::size_t start = at + key.size();
        return std::string(element.substr(start, element.find('"', start) - start));
    }

private:
    static std::size_t u16(const std::string& b, std::size_t at) {
        // Low byte first: 0x34 0x12 reads as 0x1234. The unsigned casts stop bytes from 0x80 up
        // being sign-extended. Callers check the range beforehand.
        return static_cast<unsigned char>(b[at]) |
               (static_cast<std::size_t>(static_cast<unsigned char>(b[at + 1])) << 8);
    }
    static std::size_t u32(const std::string& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

    static std::optional<std::string> inflated(std::string_view packed, std::size_t size) {
        std::string out(size, '\0');
        z_stream stream{};
        // Negative window bits select raw deflate, since zip entries carry no zlib header or
        // checksum.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            return std::nullopt;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        stream.avail_in = static_cast<uInt>(packed.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        // One call must finish the stream within the size the directory declares; data needing
        // more room does not reach the stream end and is refused.
        const int status = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        if (status != Z_STREAM_END) {
            return std::nullopt;
        }
        return out;
    }

    // One pass from left to right, never rereading its own output: an escaped ampersand followed
    // by lt; becomes the literal text of an entity, not a less-than sign.
    static std::string unescaped(std::string_view text) {
        static const std::pair<std::string_view, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            bool replaced = false;
            for (const auto& [entity, c] : kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                out += text[i++];
            }
        }
        return out;
    }

    [[nodiscard]] std::vector<std::string> sharedStrings() const {
        std::vector<std::string> strings;
        const std::string* sst = part("xl/sharedStrings.xml");
        if (sst == nullptr) {
            return strings;
        }
        for (const std::string& si : elements(*sst, "<si>")) {
            const std::size_t t = si.find("<t");
            // Searching for the tag's end lets the text element carry attributes such as
            // xml:space.
            const std::size_t start = si.find('>', t) + 1;
            strings.push_back(unescaped(si.substr(start, si.find("</t>", start) - start)));
        }
        return strings;
    }

    // The text between <name …> and </name>.
    static std::string section(const std::string& xml, const std::string& name) {
        const std::size_t at = xml.find("<" + name);
        const std::size_t end = xml.find("</" + name + ">", at);
        return at == std::string::npos || end == std::string::npos ? std::string() : xml.substr(at, end - at);
    }

    // Each element that starts with open, up to the next one.
    static std::vector<std::string> elements(const std::string& xml, const std::string& open) {
        std::vector<std::string> found;
        for (std::size_t at = xml.find(open); at != std::string::npos;) {
            const std::size_t next = xml.find(open, at + open.size());
            // The last piece runs to the end of the given text, so callers cut out a section first
            // where later markup could mislead.
            found.push_back(xml.substr(at, next == std::string::npos ? std::string::npos : next - at));
            at = next;
        }
        return found;
    }

    // Cleared at the start of each open; a failed one leaves the parts read before the failure.
    std::map<std::string, std::string> parts_;
};

}  // namespace tessivar::testing
