// JSON documents that remember the line of every value: parsed through the library's event interface
// over an input iterator that tracks how far the parser has read.
#include "tools/quill/common/json_source.h"

#include "tools/quill/common/files.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quill {

namespace {

// Counts lines up to the furthest byte the parser has taken; the parser only moves forward.
struct ReadPosition {
    const char *base = nullptr;
    size_t furthest = 0;
    size_t counted = 0;
    int line = 1;

    // The line of the last byte read. The parser may have read one byte past a number; when that
    // byte ends a line, it does not count yet.
    int CurrentLine() {
        size_t upTo = furthest > 0 ? furthest - 1 : 0;
        // Counting resumes where the previous call stopped, so all calls together pass over the
        // text once.
        while (counted < upTo) {
            if (base[counted] == '\n') ++line;
            ++counted;
        }
        return line;
    }
};

struct TrackingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    const char *at = nullptr;
    // Shared by the copies of the iterator, so the position is known whichever copy the parser
    // advances.
    ReadPosition *position = nullptr;

    reference operator*() const { return *at; }
    TrackingIterator &operator++() {
        ++at;
        size_t offset = size_t(at - position->base);
        // Kept as a maximum: a copy that lags behind, such as the one postfix ++ returns, cannot
        // move the position back.
        if (offset > position->furthest) position->furthest = offset;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator &other) const { return at == other.at; }
    bool operator!=(const TrackingIterator &other) const { return at != other.at; }
};

// Makes a key usable as one step of a JSON pointer: "a/b" becomes "a~1b", so it cannot be confused
// with member "b" inside "a". The builder and the node lookups must both use it, because the
// pointer text is the key into the table of lines.
std::string EscapePointerToken(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

int LineOfOffset(const std::string &text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + int(std::count(text.begin(), text.begin() + long(offset), '\n'));
}

} // namespace

// Builds the value tree from parser events, recording each value's line under its pointer.
struct JsonLineBuilder {
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    struct Open {
        // Points into the tree being built. It stays valid because values are added to the
        // innermost open container alone, so a parent's storage does not grow or move while one of
        // its children is open.
        Json *value;
        std::string pointer;
        size_t nextIndex = 0;
        std::string key; // the member being read, for objects
    };

    JsonDocument &doc;
    ReadPosition &position;
    Diagnostics &diag;
    const std::string &text;
    std::vector<Open> stack;
    // Set for problems that do not stop the parser, too; Parse then discards the document even if
    // the parser reports success.
    bool failed = false;
    bool started = false;

    // Places a value in the open container (or at the root) and returns it with its pointer.
    Json *Place(Json value, std::string &pointerOut) {
        // Must be read during the event, before the parser moves on. For an object or list this is
        // the line of its opening bracket.
        int line = position.CurrentLine();
        if (stack.empty()) {
            doc.root_ = std::move(value);
            pointerOut = "";
            doc.lines_[pointerOut] = line;
            started = true;
            return &doc.root_;
        }
        Open &top = stack.back();
        Json *slot;
        if (top.value->is_array()) {
            pointerOut = top.pointer + "/" + std::to_string(top.nextIndex++);
            // Numbers in lists (a map's cells, a colour's parts) take the list's line: a large map
            // would otherwise keep millions of entries.
            bool keepLine = !(value.is_number() || value.is_boolean() || value.is_null());
            // The kind was tested above because a moved-from value reads as null.
            top.value->push_back(std::move(value));
            slot = &top.value->back();
            // Nodes for these elements find no line of their own and fall back to the one passed
            // down from the list. Texts, objects and nested lists go on to have their line stored.
            if (!keepLine) return slot;
        } else {
            pointerOut = top.pointer + "/" + EscapePointerToken(top.key);
            // Creates the member, or finds the existing one for a repeated key. The overwritten
            // value does no harm, since key() has already marked the document as failed.
            slot = &(*top.value)[top.key];
            *slot = std::move(value);
        }
        doc.lines_[pointerOut] = line;
        return slot;
    }

    // Returning true tells the parser to continue. The pointer is dropped because a scalar has no
    // children that would extend it.
    bool Scalar(Json value) {
        std::string pointer;
        Place(std::move(value), pointer);
        return true;
    }

    bool null() { return Scalar(nullptr); }
    bool boolean(bool v) { return Scalar(v); }
    bool number_integer(number_integer_t v) { return Scalar(v); }
    bool number_unsigned(number_unsigned_t v) { return Scalar(v); }
    bool number_float(number_float_t v, const string_t &) { return Scalar(v); }
    bool string(string_t &v) { return Scalar(v); }
    // Required by the library's event interface; JSON text has no binary values.
    bool binary(binary_t &) { return Scalar(nullptr); }

    bool start_object(size_t) {
        std::string pointer;
        Json *slot = Place(Json::object(), pointer);
        // Pushed after Place, which takes the top of the stack as the parent of the new value.
        // From here until the matching end event, values land in this object.
        stack.push_back({slot, pointer, 0, {}});
        return true;
    }
    // Remembers the name for the value event that follows. A repeated key is reported but parsing
    // goes on, so several repeats can be reported in one run.
    bool key(string_t &k) {
        Open &top = stack.back();
        if (top.value->contains(k)) {
            diag.Error(doc.path_, position.CurrentLine(), "the key '" + k + "' is given twice");
            failed = true;
        }
        top.key = k;
        return true;
    }
    bool end_object() {
        stack.pop_back();
        return true;
    }
    bool start_array(size_t) {
        std::string pointer;
        Json *slot = Place(Json::array(), pointer);
        stack.push_back({slot, pointer, 0, {}});
        return true;
    }
    bool end_array() {
        stack.pop_back();
        return true;
    }

    bool parse_error(size_t byte, const std::string &, const nlohmann::detail::exception &e) {
        std::string what = e.what();
        // The library's text reads "[json.exception...] parse error at line L, column C: reason".
        size_t column = what.find(", column ");
        size_t colon = column == std::string::npos ? what.rfind(": ") : what.find(": ", column);
        std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
        // The library counts bytes from 1, hence the step back to a 0-based offset.
        diag.Error(doc.path_, LineOfOffset(text, byte > 0 ? byte - 1 : 0), "not valid JSON: " + reason);
        failed = true;
        // Returning false ends the parse, so at most one syntax error is reported.
        return false;
    }
};

std::unique_ptr<JsonDocument> JsonDocument::Parse(const std::string &path, const std::string &text,
                                                  Diagnostics &diag) {
    auto doc = std::unique_ptr<JsonDocument>(new JsonDocument());
    doc->path_ = path;
    ReadPosition position;
    position.base = text.data();
    // The values are given in the order of the builder's fields, so a change to that order must be
    // made here too.
    JsonLineBuilder builder{*doc, position, diag, text, {}, false, false};
    TrackingIterator first{text.data(), &position};
    TrackingIterator last{text.data() + text.size(), &position};
    // The two flags make the parser strict, so that text after the root value is an error, and let
    // it skip comments.
    bool ok = Json::sax_parse(first, last, &builder, nlohmann::detail::input_format_t::json, true, true);
    // A syntax error shows in ok, while a repeated key shows only in failed.
    if (!ok || builder.failed) return nullptr;
    return doc;
}

std::unique_ptr<JsonDocument> JsonDocument::Load(const std::string &path, Diagnostics &diag) {
    auto text = ReadTextFile(path);
    if (!text) {
        diag.Error(path, 0, "cannot read the file");
        return nullptr;
    }
    return Parse(path, *text, diag);
}

// The empty pointer is the one under which the builder stored the root's line.
JsonNode JsonDocument::Root() const {
    return JsonNode(this, &root_, "", LineOf(""));
}

int JsonDocument::LineOf(const std::string &pointer) const {
    auto it = lines_.find(pointer);
    return it == lines_.end() ? 0 : it->second;
}

// ---- nodes ----

const Json &JsonNode::Value() const {
    // Static because a reference is returned and must outlive the call.
    static const Json nothing;
    return value_ ? *value_ : nothing;
}

// A value without a stored line, such as a number in a list, and a missing value both use the line
// handed down by the node they were looked up in. A default-made node has no document and gives 0.
int JsonNode::Line() const {
    if (!doc_) return 0;
    if (!value_) return fallbackLine_;
    int line = doc_->LineOf(pointer_);
    return line ? line : fallbackLine_;
}

const std::string &JsonNode::File() const {
    static const std::string none;
    return doc_ ? doc_->Path() : none;
}

// A failed lookup gives a node that does not exist instead of throwing, so node["a"]["b"] can be
// written without checks. Each step passes on its Line(), so the nearest value that exists
// supplies the line for messages.
JsonNode JsonNode::operator[](std::string_view key) const {
    if (!value_ || !value_->is_object()) return JsonNode(doc_, nullptr, {}, Line());
    auto it = value_->find(std::string(key));
    if (it == value_->end()) return JsonNode(doc_, nullptr, {}, Line());
    return JsonNode(doc_, &*it, pointer_ + "/" + EscapePointerToken(key), Line());
}

JsonNode JsonNode::operator[](size_t index) const {
    if (!value_ || !value_->is_array() || index >= value_->size()) return JsonNode(doc_, nullptr, {}, Line());
    // The pointer must have the form the builder gave it, with elements numbered from 0.
    return JsonNode(doc_, &(*value_)[index], pointer_ + "/" + std::to_string(index), Line());
}

size_t JsonNode::Size() const {
    // The library's size() would return 1 for a number or a text, so other kinds are turned away
    // first.
    if (!value_ || !(value_->is_array() || value_->is_object())) return 0;
    return value_->size();
}

std::vector<std::pair<std::string, JsonNode>> JsonNode::Members() const {
    std::vector<std::pair<std::string, JsonNode>> out;
    if (!IsObject()) return out;
    for (auto it = value_->begin(); it != value_->end(); ++it)
        out.emplace_back(it.key(),
                         JsonNode(doc_, &*it, pointer_ + "/" + EscapePointerToken(it.key()), Line()));
    return out;
}

std::vector<JsonNode> JsonNode::Elements() const {
    std::vector<JsonNode> out;
    if (!IsArray()) return out;
    for (size_t i = 0; i < value_->size(); ++i) out.push_back((*this)[i]);
    return out;
}

void JsonNode::Error(Diagnostics &diag, std::string_view message) const {
    diag.Error(File(), Line(), message);
}

void JsonNode::Warning(Diagnostics &diag, std::string_view message) const {
    diag.Warning(File(), Line(), message);
}

std::optional<std::string> JsonNode::AsString(Diagnostics &diag, std::string_view what) const {
    if (IsString()) return value_->get<std::string>();
    Error(diag, std::string(what) + " must be a text");
    return std::nullopt;
}

std::optional<int64_t> JsonNode::AsInteger(Diagnostics &diag, std::string_view what, int64_t min,
                                           int64_t max) const {
    std::optional<int64_t> value;
    if (value_ && value_->is_number_integer()) {
        if (value_->is_number_unsigned()) {
            uint64_t u = value_->get<uint64_t>();
            // A larger value would turn negative in the cast. It is left unset instead and gets
            // the range message below.
            if (u <= uint64_t(INT64_MAX)) value = int64_t(u);
        } else {
            value = value_->get<int64_t>();
        }
    } else if (value_ && value_->is_number_float()) {
        double d = value_->get<double>();
        // Accepts 3.0 and 1e3 but not 3.5. The bound lies below 2^63 (about 9.22e18), so the cast
        // cannot overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18) value = int64_t(d);
    }
    if (value && *value >= min && *value <= max) return value;
    Error(diag, std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max));
    return std::nullopt;
}

std::optional<double> JsonNode::AsNumber(Diagnostics &diag, std::string_view what) const {
    if (IsNumber()) return value_->get<double>();
    Error(diag, std::string(what) + " must be a number");
    return std::nullopt;
}

std::optional<bool> JsonNode::AsBool(Diagnostics &diag, std::string_view what) const {
    if (IsBool()) return value_->get<bool>();
    Error(diag, std::string(what) + " must be true or false");
    return std::nullopt;
}

// A node that is not an object has no members and would pass, so check it with ExpectObject first.
bool JsonNode::CheckKeys(Diagnostics &diag, std::initializer_list<std::string_view> allowed,
                         std::string_view where) const {
    bool ok = true;
    for (const auto &[key, node] : Members()) {
        if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
        std::string known;
        for (auto a : allowed) known += (known.empty() ? "" : ", ") + std::string(a);
        // Reported through the member's node, so the message carries the line of the unknown
        // member and not that of the object.
        node.Error(diag, std::string(where) + ": unknown key '" + key + "' (known: " + known + ")");
        ok = false;
    }
    return ok;
}

bool JsonNode::ExpectObject(Diagnostics &diag, std::string_view what) const {
    if (IsObject()) return true;
    Error(diag, std::string(what) + " must be an object { ... }");
    return false;
}

bool JsonNode::ExpectArray(Diagnostics &diag, std::string_view what) const {
    if (IsArray()) return true;
    Error(diag, std::string(what) + " must be a list [ ... ]");
    return false;
}

// nullopt means that a problem was reported, while an absent optional text gives "". An explicit
// null counts as existing and is refused by AsString even when the text is optional. The limit is
// inclusive.
std::optional<std::string> LimitedText(const JsonNode &node, Diagnostics &diag, const std::string &what,
                                       size_t limit, bool required) {
    if (!node.Exists()) {
        if (required) node.Error(diag, what + " is missing");
        return required ? std::nullopt : std::optional<std::string>(std::string());
    }
    auto text = node.AsString(diag, what);
    if (!text) return std::nullopt;
    if (required && text->empty()) {
        node.Error(diag, what + " is empty");
        return std::nullopt;
    }
    if (text->size() > limit) {
        node.Error(diag, what + " '" + *text + "' is " + std::to_string(text->size()) +
                             " characters long; its field holds " + std::to_string(limit));
        return std::nullopt;
    }
    return text;
}

} // namespace quill
