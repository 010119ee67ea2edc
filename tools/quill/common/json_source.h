// JSON sources with line numbers. A parsed document remembers the line every value starts on (a
// number in a list shares the list's), so the checks made after parsing still report
// "file:line: message". Comments are allowed, object members keep their order, and a key given twice
// in one object is an error.
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill {

using Json = nlohmann::ordered_json;

class JsonDocument;

// One value of a document. A missing member or element is a node that does not exist; it reports
// problems at the line of the value it was looked up in. Nodes are cheap to copy and stay valid
// while their document lives.
class JsonNode {
  public:
    JsonNode() = default;

    bool Exists() const { return value_ != nullptr; }
    const Json &Value() const; // a null value when the node does not exist
    int Line() const;
    const std::string &File() const;
    const JsonDocument *Document() const { return doc_; }

    bool IsObject() const { return value_ && value_->is_object(); }
    bool IsArray() const { return value_ && value_->is_array(); }
    bool IsString() const { return value_ && value_->is_string(); }
    bool IsNumber() const { return value_ && value_->is_number(); }
    bool IsBool() const { return value_ && value_->is_boolean(); }

    JsonNode operator[](std::string_view key) const;
    JsonNode operator[](size_t index) const;
    size_t Size() const;                                           // members or elements; 0 for anything else
    std::vector<std::pair<std::string, JsonNode>> Members() const; // in document order
    std::vector<JsonNode> Elements() const;

    void Error(Diagnostics &diag, std::string_view message) const;
    void Warning(Diagnostics &diag, std::string_view message) const;

    // Typed reads: a value of the wrong kind or outside the range is reported (as "what must be ...")
    // and gives nullopt. Whole numbers accept numbers with no fraction.
    std::optional<std::string> AsString(Diagnostics &diag, std::string_view what) const;
    std::optional<int64_t> AsInteger(Diagnostics &diag, std::string_view what, int64_t min,
                                     int64_t max) const;
    std::optional<double> AsNumber(Diagnostics &diag, std::string_view what) const;
    std::optional<bool> AsBool(Diagnostics &diag, std::string_view what) const;

    // Reports every member whose key is not allowed; false when there was one. Must be an object.
    bool CheckKeys(Diagnostics &diag, std::initializer_list<std::string_view> allowed,
                   std::string_view where) const;
    // Reports a node that is not an object; false then.
    bool ExpectObject(Diagnostics &diag, std::string_view what) const;
    bool ExpectArray(Diagnostics &diag, std::string_view what) const;

  private:
    friend class JsonDocument;
    JsonNode(const JsonDocument *doc, const Json *value, std::string pointer, int fallbackLine)
        : doc_(doc), value_(value), pointer_(std::move(pointer)), fallbackLine_(fallbackLine) {}

    const JsonDocument *doc_ = nullptr;
    const Json *value_ = nullptr;
    std::string pointer_;  // JSON pointer of the value
    int fallbackLine_ = 0; // where a missing value is reported
};

class JsonDocument {
  public:
    // Parses text; a syntax error or a repeated key is reported with its line and gives null.
    static std::unique_ptr<JsonDocument> Parse(const std::string &path, const std::string &text,
                                               Diagnostics &diag);
    // Reads and parses a file; an unreadable file is reported.
    static std::unique_ptr<JsonDocument> Load(const std::string &path, Diagnostics &diag);

    JsonNode Root() const;
    const std::string &Path() const { return path_; }
    int LineOf(const std::string &pointer) const; // 0 when unknown

  private:
    friend struct JsonLineBuilder;
    std::string path_;
    Json root_;
    std::unordered_map<std::string, int> lines_;
};

// A text node of at most limit characters, reported at its line when it is longer; a required one
// must exist and not be empty, an optional missing one reads as "".
std::optional<std::string> LimitedText(const JsonNode &node, Diagnostics &diag, const std::string &what,
                                       size_t limit, bool required);

} // namespace quill
