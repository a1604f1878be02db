// The fixed layout: a declaration, then one element per line, indented by depth. One walk along the
// links measures the text and a second fills a buffer of exactly that size; no stack, no recursion.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/large_pages.h"
#include "xml/document.h"
#include "xml/document_graft.h"
#include "xml/short_text.h"

namespace tessivar {

namespace {

constexpr std::string_view kDeclarationHead = "<?xml version=\"1.0\" encoding=\"";
constexpr std::string_view kDefaultEncoding = "gb18030";
constexpr std::string_view kDeclarationTail = "\"?>";
constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

class Counter {
public:
    void put(std::string_view s) { size_ += s.size(); }
    void put(char) { ++size_; }
    void repeat(std::string_view s, std::size_t times) { size_ += s.size() * times; }
    // The layout's bytes are counted apart as well, so that one walk gives the size with and without.
    void newLine(const WriteOptions& o, std::size_t depth) {
        const std::size_t bytes = o.lineEnd.size() + o.indent.size() * depth;
        size_ += bytes;
        layout_ += bytes;
    }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t layout() const { return layout_; }
    // Where the grafts stand: noted by the counting pass, which writes exactly where the filling does.
    GraftSpan* span = nullptr;

private:
    std::size_t size_ = 0;
    std::size_t layout_ = 0;
};

// Writes through a small buffer that stays in the cache and is appended to room reserved (and advised
// as a large block) up front: the large block is written once, not zeroed by a resize first.
class Filler {
public:
    Filler(std::string& out, std::size_t size) : out_(out) {
        out_.clear();
        reserveLarge(out_, size);
    }
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;
    ~Filler() = default;
    Filler(Filler&&) = delete;
    Filler& operator=(Filler&&) = delete;

    void put(std::string_view s) {
        if (s.size() > kChunk - used_) {
            flush();
            if (s.size() > kChunk) {
                out_.append(s);
                return;
            }
        }
        copyText(chunk_.data() + used_, s);
        used_ += s.size();
    }
    void put(char c) {
        if (used_ == kChunk) {
            flush();
        }
        chunk_[used_++] = c;
    }
    void newLine(const WriteOptions& o, std::size_t depth) {
        put(o.lineEnd);
        repeat(o.indent, depth);
    }
    void repeat(std::string_view s, std::size_t times) {
        if (s.empty()) {
            return;
        }
        if (s.size() == 1) {
            while (times != 0) {
                if (used_ == kChunk) {
                    flush();
                }
                const std::size_t n = times < kChunk - used_ ? times : kChunk - used_;
                std::memset(chunk_.data() + used_, s[0], n);
                used_ += n;
                times -= n;
            }
            return;
        }
        for (std::size_t k = 0; k < times; ++k) {
            put(s);
        }
    }
    // The bytes still in the buffer go out: called once, after the walk.
    void flush() {
        out_.append(chunk_.data(), used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 15;
    std::string& out_;
    std::array<char, kChunk> chunk_;  // written before read: no need to clear it
    std::size_t used_ = 0;
};

// Compares what the writer puts with a text from a place on, instead of writing it.
class Matcher {
public:
    Matcher(std::string_view text, std::size_t at) : text_(text), at_(at) {}
    void put(std::string_view s) {
        if (same_ && text_.size() - at_ >= s.size() && std::memcmp(text_.data() + at_, s.data(), s.size()) == 0) {
            at_ += s.size();
        } else {
            same_ = false;
        }
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    [[nodiscard]] bool same() const { return same_; }
    [[nodiscard]] std::size_t at() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_;
    bool same_ = true;
};

}  // namespace

// The walk that both passes share, with the sink that counts or writes.
class DocumentWriter {
public:
    template <class Sink>
    static void render(const Document& doc, const WriteOptions& o, Sink& sink, const Grafts* grafts = nullptr) {
        sink.put(kDeclarationHead);
        sink.put(o.encoding.empty() ? kDefaultEncoding : o.encoding);
        sink.put(kDeclarationTail);
        const NodeId graftParent = grafts != nullptr && !grafts->elements.empty() ? grafts->parent : kNoNode;
        // Where the parent's children stand is noted even without grafts.
        const NodeId spanParent = grafts != nullptr ? grafts->parent : kNoNode;
        const NodeId root = doc.root_;
        // Held apart: the sink's writes could alias the document's members for all the compiler knows.
        const Texts tails{doc.tails_.data(), doc.tails_.size()};
        NodeId e = root;
        std::size_t depth = 0;
        for (;;) {
            const Document::Element& el = doc.elements_[e];
            sink.newLine(o, depth);
            if constexpr (std::is_same_v<Sink, Counter>) {
                if (sink.span != nullptr && el.parent == spanParent && el.parent != kNoNode &&
                    doc.elements_[el.parent].firstChild == e) {
                    sink.span->children = sink.size();
                }
            }
            sink.put('<');
            sink.put(doc.view(el.name));
            const Document::Attribute* run = doc.attributesOf(el);
            for (std::uint32_t i = 0; i < el.attrCount; ++i) {
                const Document::Attribute& a = run[i];
                sink.put(' ');
                sink.put(doc.view(a.name));
                sink.put('=');
                sink.put('"');
                sink.put(doc.view(a.value));
                sink.put('"');
            }
            if (el.content.size == 0 && el.childCount == 0 && e != graftParent && !tails.closedByEndTag(e)) {
                sink.put('/');
                sink.put('>');
            } else {
                sink.put('>');
                if (el.isCdata) {
                    sink.put(kCdataOpen);
                    sink.put(doc.view(el.content));
                    sink.put(kCdataClose);
                } else {
                    sink.put(doc.view(el.content));
                }
                if (el.childCount != 0) {
                    e = el.firstChild;
                    ++depth;
                    continue;
                }
                if (e == graftParent) {
                    // As the copies would stand: the last children, and the end tag on a line of its own.
                    putGrafts(*grafts, o, depth + 1, sink);
                    sink.newLine(o, depth);
                    noteEnd(sink);
                }
                closeTag(doc, e, sink);
            }
            tails.put(doc, e, sink);
            // Up to the next element that has a later sibling, closing each parent on the way.
            for (;;) {
                if (e == root) {
                    return;
                }
                const NodeId next = doc.elements_[e].nextSibling;
                if (next != kNoNode) {
                    e = next;
                    break;
                }
                e = doc.elements_[e].parent;
                --depth;
                if (e == graftParent) {
                    putGrafts(*grafts, o, depth + 1, sink);
                }
                sink.newLine(o, depth);
                if (e == spanParent) {
                    noteEnd(sink);
                }
                closeTag(doc, e, sink);
                tails.put(doc, e, sink);
            }
        }
    }

private:
    template <class Sink>
    static void putGrafts(const Grafts& g, const WriteOptions& o, std::size_t depth, Sink& sink) {
        for (std::size_t k = 0; k < g.elements.size(); ++k) {
            sink.newLine(o, depth);
            if constexpr (std::is_same_v<Sink, Counter>) {
                if (k == 0 && sink.span != nullptr) {
                    sink.span->grafts = sink.size();
                }
            }
            putGraft(g, k, sink);
        }
    }

    // One grafted element, from its tag's opening "<" to its closing ">".
    template <class Sink>
    static void putGraft(const Grafts& g, std::size_t k, Sink& sink) {
        if (!g.verbatim.empty()) {
            const Grafts::Bytes b = g.verbatim[k];
            sink.put(g.fromText.substr(b.begin, b.size));
            return;
        }
        const Document& from = *g.from;
        const std::size_t width = g.names.size();
        sink.put('<');
        sink.put(g.name);
        const NodeId e = g.elements[k];
        for (std::size_t f = 0; f < width; ++f) {
            const Grafts::Pick pick = g.picks[k * width + f];
            if (pick == Grafts::kNoPick) {
                continue;
            }
            sink.put(' ');
            sink.put(g.names[f]);
            sink.put('=');
            sink.put('"');
            sink.put(from.attributeValue(e, pick));
            sink.put('"');
        }
        sink.put('/');
        sink.put('>');
    }

    friend bool graftsStandVerbatim(const Grafts& grafts, std::vector<Grafts::Bytes>& out);

    template <class Sink>
    static void noteEnd(Sink& sink) {
        if constexpr (std::is_same_v<Sink, Counter>) {
            if (sink.span != nullptr) {
                sink.span->end = sink.size();
            }
        }
    }

    // The texts that stood after elements, each put right after its element's closing ">".
    struct Texts {
        const Document::Tail* at;
        std::size_t count;
        [[nodiscard]] bool closedByEndTag(NodeId e) const {
            return e < count && at[e].afterEndTag && at[e].text.size != 0;
        }
        template <class Sink>
        void put(const Document& doc, NodeId e, Sink& sink) const {
            if (e < count) {
                sink.put(doc.view(at[e].text));
            }
        }
    };

    template <class Sink>
    static void closeTag(const Document& doc, NodeId e, Sink& sink) {
        sink.put('<');
        sink.put('/');
        sink.put(doc.view(doc.elements_[e].name));
        sink.put('>');
    }
};

std::size_t Document::measure(const WriteOptions& options) const {
    if (!loaded()) {
        return 0;
    }
    Counter counter;
    DocumentWriter::render(*this, options, counter);
    return counter.size();
}

bool Document::write(std::string& out, std::size_t limit, const WriteOptions& options) const {
    if (!loaded()) {
        return false;
    }
    const std::size_t size = measure(options);
    if (size > limit) {
        return false;
    }
    std::string text;
    Filler filler(text, size);
    DocumentWriter::render(*this, options, filler);
    filler.flush();
    out = std::move(text);
    return true;
}

std::string Document::write(const WriteOptions& options) const {
    std::string out;
    write(out, static_cast<std::size_t>(-1), options);
    return out;
}

bool writeBounded(const Document& doc, const Grafts* grafts, std::size_t inputSize, const WriteOptions& options,
                  std::string& out, GraftSpan* span) {
    if (!doc.loaded()) {
        return false;
    }
    Counter counter;
    counter.span = span;
    if (span != nullptr) {
        *span = {GraftSpan::npos, GraftSpan::npos, GraftSpan::npos};
    }
    DocumentWriter::render(doc, options, counter, grafts);
    // What edits added is never held against them: the text's own size without layout counts as
    // input when it is larger.
    const std::size_t compact = counter.size() - counter.layout();
    if (counter.size() > outputBound(inputSize > compact ? inputSize : compact)) {
        return false;
    }
    std::string text;
    Filler filler(text, counter.size());
    DocumentWriter::render(doc, options, filler, grafts);
    filler.flush();
    out = std::move(text);
    return true;
}

bool graftsStandVerbatim(const Grafts& grafts, std::vector<Grafts::Bytes>& out) {
    if (grafts.from == nullptr || !grafts.verbatim.empty()) {
        return false;
    }
    const Document& from = *grafts.from;
    const std::string_view text = from.text();
    out.clear();
    out.reserve(grafts.elements.size());
    for (std::size_t k = 0; k < grafts.elements.size(); ++k) {
        // A name read from the text stands right after its tag's "<"; one an edit added does not.
        const std::string_view name = from.name(grafts.elements[k]);
        if (std::less<>()(name.data(), text.data() + 1) || !std::less<>()(name.data(), text.data() + text.size())) {
            return false;
        }
        const auto at = static_cast<std::size_t>(name.data() - text.data());
        if (text[at - 1] != '<') {
            return false;
        }
        Matcher matcher(text, at - 1);
        DocumentWriter::putGraft(grafts, k, matcher);
        if (!matcher.same()) {
            return false;
        }
        out.push_back({static_cast<std::uint32_t>(at - 1), static_cast<std::uint32_t>(matcher.at() - (at - 1))});
    }
    return true;
}

}  // namespace tessivar
