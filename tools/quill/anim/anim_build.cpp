// Animation sources and the animation file writer.
#include "tools/quill/anim/anim_build.h"

#include "tools/quill/anim/anim_internal.h"
#include "tools/quill/common/json_source.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace quill::anim {

namespace {

// Turns the JSON text of an animation source into an AnimationSet, and writes such a set out as
// the bytes of an animation file. ParseAnimationSource fills one Reader by running Sheets,
// Hitboxes and Animations in that order, because animations and frames refer to sheets and
// hitboxes by name or number and are resolved against what has been collected so far. Problems go
// to diag and reading carries on where it can, so one run can report several; the set is handed
// out only if no error was added. EncodeAnimationFile checks nothing itself and needs a set that
// already keeps the limits.
struct Reader {
    Diagnostics &diag;
    AnimationSet set;
    // Maps a hitbox's name to its position in set.hitboxes. Unnamed hitboxes have no entry and can
    // be reached by number only.
    std::map<std::string, int> hitboxByName;

    // Resolves a reference given as a name or a zero-based number. Hitboxes are looked up through
    // byName, since AnimHitbox keeps no name; sheets pass null there and are searched for in
    // names, where the first of two equal names wins. An empty result means the caller should give
    // up on the item that holds the reference.
    std::optional<int> Index(const JsonNode &node, const std::vector<std::string> &names,
                             const std::map<std::string, int> *byName, size_t count,
                             const std::string &what) {
        if (node.IsString()) {
            std::string name = node.Value().get<std::string>();
            if (byName) {
                auto it = byName->find(name);
                if (it != byName->end()) return it->second;
            } else {
                auto it = std::find(names.begin(), names.end(), name);
                if (it != names.end()) return int(it - names.begin());
            }
            node.Error(diag, "unknown " + what + " '" + name + "'");
            return std::nullopt;
        }
        // With an empty list the highest allowed number below would be -1, so this case gets its
        // own message.
        if (count == 0) {
            node.Error(diag, "there is no " + what + " to refer to");
            return std::nullopt;
        }
        auto index = node.AsInteger(diag, "a " + what + " number", 0, int64_t(count) - 1);
        if (!index) return std::nullopt;
        return int(*index);
    }

    // Fills sheets and sheetLines in step, so that the same index in both describes the same
    // sheet.
    void Sheets(const JsonNode &list) {
        if (!list.Exists()) return;
        if (!list.ExpectArray(diag, "'sheets'")) return;
        for (const JsonNode &item : list.Elements()) {
            auto name = item.AsString(diag, "a sheet name");
            if (!name) continue;
            std::string problem = SheetNameProblem(*name);
            if (!problem.empty()) item.Error(diag, problem);
            // A sheet with a bad name is still added: later sheets keep their numbers, and
            // references to this one do not raise a second, misleading error.
            set.sheets.push_back(*name);
            set.sheetLines.push_back(item.Line());
        }
        if (set.sheets.size() > ANIM_SHEET_LIMIT)
            list.Error(diag,
                       "an animation file uses at most 24 sheets (the engine's surfaces); this one names " +
                           std::to_string(set.sheets.size()));
    }

    // Reads the four edges in the order left, top, right, bottom. Each must fit a signed byte, so
    // the narrowing below loses nothing.
    std::optional<std::array<int8_t, 4>> Box(const JsonNode &node) {
        if (!node.IsArray() || node.Size() != 4) {
            node.Error(diag, "a box is [left, top, right, bottom]");
            return std::nullopt;
        }
        std::array<int8_t, 4> box{};
        for (size_t i = 0; i < 4; ++i) {
            auto v = node[i].AsInteger(diag, "a box edge", -128, 127);
            if (!v) return std::nullopt;
            box[i] = int8_t(*v);
        }
        return box;
    }

    void Hitboxes(const JsonNode &list) {
        if (!list.Exists()) return;
        if (!list.ExpectArray(diag, "'hitboxes'")) return;
        for (const JsonNode &item : list.Elements()) {
            if (!item.ExpectObject(diag, "a hitbox")) continue;
            item.CheckKeys(diag, {"name", "box", "boxes"}, "a hitbox");
            AnimHitbox hitbox;
            // Equal answers mean that both keys are present or neither is, and both cases are
            // refused.
            if (item["box"].Exists() == item["boxes"].Exists()) {
                item.Error(diag,
                           "a hitbox gives either \"box\" (used for all eight) or \"boxes\" (eight of them)");
                continue;
            }
            if (item["box"].Exists()) {
                auto box = Box(item["box"]);
                if (!box) continue;
                hitbox.boxes.fill(*box);
            } else {
                JsonNode boxes = item["boxes"];
                if (!boxes.IsArray() || boxes.Size() != 8) {
                    boxes.Error(diag, "\"boxes\" lists eight boxes: two for each collision mode");
                    continue;
                }
                // A bad box leaves its slot at zeros and the loop goes on, so the other boxes are
                // checked in the same run.
                for (size_t i = 0; i < 8; ++i)
                    if (auto box = Box(boxes[i])) hitbox.boxes[i] = *box;
            }
            if (item["name"].Exists()) {
                auto name = item["name"].AsString(diag, "a hitbox name");
                // The index stored is the size before the push below, which is the place this
                // hitbox is about to take; registering after the push would be off by one. For a
                // repeated name emplace keeps the first entry.
                if (name && !hitboxByName.emplace(*name, int(set.hitboxes.size())).second)
                    item["name"].Error(diag, "the hitbox '" + *name + "' is given twice");
            }
            set.hitboxes.push_back(hitbox);
        }
        if (set.hitboxes.size() > ANIM_HITBOX_LIMIT)
            list.Error(
                diag, std::to_string(set.hitboxes.size()) +
                          " hitboxes do not fit: the engine holds 32 for all the animation files of a stage");
    }

    // Reads one frame in its list or object form. The list form has no room for a sheet or hitbox,
    // so it takes the defaults of its animation; the object form can override either. A
    // defaultSheet of -1 means that no sheet is known yet.
    std::optional<AnimFrame> Frame(const JsonNode &node, int defaultSheet, int defaultHitbox) {
        AnimFrame frame;
        // Values are gathered in the order of names, with low and high as the matching ranges, so
        // one index serves all four arrays. The ranges are those of the target bytes, except that
        // w and h start at 1, which refuses empty frames.
        int64_t v[6] = {0, 0, 0, 0, 0, 0};
        bool pivotGiven[2] = {false, false};
        int sheet = defaultSheet, hitbox = defaultHitbox;
        const char *names[6] = {"x", "y", "w", "h", "pivotX", "pivotY"};
        const int64_t low[6] = {0, 0, 1, 1, -128, -128}, high[6] = {255, 255, 255, 255, 127, 127};
        if (node.IsArray()) {
            if (node.Size() != 4 && node.Size() != 6) {
                node.Error(diag, "a frame written as a list is [x, y, w, h] or [x, y, w, h, pivotX, pivotY]");
                return std::nullopt;
            }
            for (size_t i = 0; i < node.Size(); ++i) {
                auto n = node[i].AsInteger(diag, std::string("the frame's ") + names[i], low[i], high[i]);
                if (!n) return std::nullopt;
                v[i] = *n;
            }
            // A list gives both pivots or neither, whereas the object form tracks each one
            // separately.
            pivotGiven[0] = pivotGiven[1] = node.Size() == 6;
        } else if (node.ExpectObject(diag, "a frame")) {
            node.CheckKeys(diag, {"x", "y", "w", "h", "pivotX", "pivotY", "sheet", "hitbox"}, "a frame");
            for (size_t i = 0; i < 6; ++i) {
                JsonNode field = node[names[i]];
                if (!field.Exists()) {
                    // The first four fields are required; the two pivots may be left out.
                    if (i < 4) {
                        node.Error(diag, std::string("the frame has no \"") + names[i] + "\"");
                        return std::nullopt;
                    }
                    continue;
                }
                auto n = field.AsInteger(diag, std::string("the frame's ") + names[i], low[i], high[i]);
                if (!n) return std::nullopt;
                v[i] = *n;
                if (i >= 4) pivotGiven[i - 4] = true;
            }
            if (node["sheet"].Exists()) {
                auto s = Index(node["sheet"], set.sheets, nullptr, set.sheets.size(), "sheet");
                if (!s) return std::nullopt;
                sheet = *s;
            }
            if (node["hitbox"].Exists()) {
                auto h = Index(node["hitbox"], {}, &hitboxByName, set.hitboxes.size(), "hitbox");
                if (!h) return std::nullopt;
                hitbox = *h;
            }
        } else {
            return std::nullopt;
        }
        // Reached when neither the frame nor its animation names a sheet and the file does not
        // list exactly one.
        if (sheet < 0) {
            node.Error(diag, set.sheets.empty() ? "the frame has no sheet: list the sheets in \"sheets\""
                                                : "the frame does not say which sheet it is on (\"sheet\")");
            return std::nullopt;
        }
        // A pivot left out centres the frame on the object.
        frame.x = uint8_t(v[0]);
        frame.y = uint8_t(v[1]);
        frame.w = uint8_t(v[2]);
        frame.h = uint8_t(v[3]);
        // A 16 by 32 frame without pivots gets -8 and -16. Odd sizes round towards zero, so a
        // width of 17 also gives -8, and the largest width, 255, gives -127, which still fits a
        // signed byte.
        frame.pivotX = int8_t(pivotGiven[0] ? v[4] : -(v[2] / 2));
        frame.pivotY = int8_t(pivotGiven[1] ? v[5] : -(v[3] / 2));
        frame.sheet = uint8_t(sheet);
        frame.hitbox = uint8_t(hitbox);
        return frame;
    }

    // Frames that fail to read are left out, so the result can be shorter than the list in the
    // source.
    std::vector<AnimFrame> Frames(const JsonNode &list, int sheet, int hitbox, const std::string &what) {
        std::vector<AnimFrame> frames;
        if (!list.ExpectArray(diag, what)) return frames;
        for (const JsonNode &item : list.Elements())
            if (auto frame = Frame(item, sheet, hitbox)) frames.push_back(*frame);
        return frames;
    }

    void Animations(const JsonNode &list) {
        if (!list.Exists()) return;
        if (!list.ExpectArray(diag, "'animations'")) return;
        if (list.Size() > ANIM_COUNT_LIMIT)
            list.Error(diag, "an animation file holds at most 255 animations; this one has " +
                                 std::to_string(list.Size()));
        // Holds lower-cased names, so "Walk" and "walk" count as the same animation. Only the keys
        // matter; the value is always 0.
        std::map<std::string, int> seen;
        size_t totalFrames = 0;
        for (const JsonNode &item : list.Elements()) {
            if (!item.ExpectObject(diag, "an animation")) continue;
            item.CheckKeys(
                diag, {"name", "speed", "loop", "rotation", "sheet", "hitbox", "frames", "rotatedFrames"},
                "an animation");
            Animation anim;
            auto name = item["name"].AsString(diag, "the animation's name");
            if (!name) continue;
            std::string problem = AnimationNameProblem(*name);
            if (!problem.empty()) {
                item["name"].Error(diag, problem);
                continue;
            }
            std::string folded = *name;
            // The cast to uint8_t is needed because std::tolower is undefined for negative values,
            // which a plain char can hold for non-ASCII bytes.
            for (char &c : folded) c = char(std::tolower(uint8_t(c)));
            if (!seen.emplace(folded, 0).second)
                item["name"].Error(diag, "the animation '" + *name + "' is given twice");
            anim.name = *name;
            if (item["speed"].Exists())
                if (auto s = item["speed"].AsInteger(diag, "the speed", 0, 255)) anim.speed = uint8_t(*s);
            if (item["rotation"].Exists()) {
                auto style = RotationStyleFrom(item["rotation"].Value());
                if (!style)
                    item["rotation"].Error(diag, "the rotation is \"none\", \"full\", \"45\" or \"static\"");
                else
                    anim.rotationStyle = *style;
            }
            // With exactly one sheet in the file nobody has to name it. Otherwise -1 makes Frame
            // demand a sheet from each frame, unless the animation gives one below. The hitbox
            // falls back to number 0.
            int sheet = set.sheets.size() == 1 ? 0 : -1, hitbox = 0;
            if (item["sheet"].Exists()) {
                auto s = Index(item["sheet"], set.sheets, nullptr, set.sheets.size(), "sheet");
                if (!s) continue;
                sheet = *s;
            }
            if (item["hitbox"].Exists()) {
                auto h = Index(item["hitbox"], {}, &hitboxByName, set.hitboxes.size(), "hitbox");
                if (!h) continue;
                hitbox = *h;
            }
            if (!item["frames"].Exists()) {
                item.Error(diag, "the animation '" + anim.name + "' has no \"frames\"");
                continue;
            }
            // The animation's own sheet and hitbox must be settled before this call, as they are
            // passed on as the defaults of its frames.
            anim.frames = Frames(item["frames"], sheet, hitbox, "\"frames\"");
            if (anim.rotationStyle == ROTATE_STATIC) {
                if (!item["rotatedFrames"].Exists()) {
                    item.Error(
                        diag,
                        "a \"static\" rotation needs \"rotatedFrames\": the frames drawn at 45 degrees");
                    continue;
                }
                anim.rotatedFrames = Frames(item["rotatedFrames"], sheet, hitbox, "\"rotatedFrames\"");
                // The two sets share one stored count that is split in half on reading, so unequal
                // sets would be cut in the wrong place.
                if (anim.rotatedFrames.size() != anim.frames.size())
                    item["rotatedFrames"].Error(
                        diag, "\"rotatedFrames\" has " + std::to_string(anim.rotatedFrames.size()) +
                                  " frames; \"frames\" has " + std::to_string(anim.frames.size()));
            } else if (item["rotatedFrames"].Exists()) {
                item["rotatedFrames"].Error(diag,
                                            "\"rotatedFrames\" belongs to the \"static\" rotation only");
            }
            // Both sets count towards the single count byte: a static animation with 128 upright
            // and 128 rotated frames makes 256 and is refused, so 127 of each is the most.
            size_t stored = anim.frames.size() + anim.rotatedFrames.size();
            if (stored > 255)
                item["frames"].Error(diag, "the animation '" + anim.name + "' has " + std::to_string(stored) +
                                               " frames; an animation holds at most 255");
            if (item["loop"].Exists()) {
                // The loop point indexes the upright set only: ten frames allow 0 to 9, even if
                // ten rotated ones follow. Without frames only 0 is accepted.
                int64_t last = anim.frames.empty() ? 0 : int64_t(anim.frames.size()) - 1;
                if (auto l =
                        item["loop"].AsInteger(diag, "the loop point (a frame of the animation)", 0, last))
                    anim.loopPoint = uint8_t(*l);
            }
            // The total includes rotated frames, since they take up places in the frame table too.
            totalFrames += stored;
            set.animations.push_back(std::move(anim));
        }
        if (totalFrames > ANIM_FRAME_TABLE_LIMIT)
            list.Error(diag, std::to_string(totalFrames) + " frames do not fit: the engine holds 4096");
    }
};

} // namespace

// Returns an empty string when the name is acceptable. An empty name is accepted as well, without
// needing an extension.
std::string SheetNameProblem(const std::string &name) {
    if (name.empty()) return {};
    // The prefix Data/Sprites/ has 13 characters, and 13 + 50 = 63.
    if (name.size() > ANIM_SHEET_NAME_LIMIT)
        return "the sheet name '" + name + "' is " + std::to_string(name.size()) +
               " characters long; with Data/Sprites/ before it the engine keeps 63, so at most 50";
    // Names under four characters are compared whole, which avoids a substr start below zero; they
    // cannot match an extension. Lower-casing makes "A.GIF" pass.
    std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    for (char &c : ext) c = char(std::tolower(uint8_t(c)));
    if (ext != ".gif" && ext != ".bmp" && ext != ".pvr")
        return "the sheet name '" + name +
               "' does not end in .gif, .bmp or .pvr: the engine would load nothing";
    return {};
}

// Returns an empty string when the name is acceptable. The length is counted in bytes, so a
// non-ASCII letter in UTF-8 uses up more than one of the 15.
std::string AnimationNameProblem(const std::string &name) {
    if (name.empty()) return "an animation's name is empty";
    if (name.size() > ANIM_NAME_LIMIT)
        return "the animation name '" + name + "' is " + std::to_string(name.size()) +
               " characters long; names keep 15";
    return {};
}

// Accepts the style's stored number, 0 to 3, or its word. The text "45" and the number 2 both mean
// ROTATE_45, while the number 45 is out of range and gives no result. Words must match exactly, in
// lower case.
std::optional<uint8_t> RotationStyleFrom(const Json &value) {
    if (value.is_number_integer()) {
        int64_t v = value.get<int64_t>();
        if (v >= 0 && v <= 3) return uint8_t(v);
        return std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    std::string text = value.get<std::string>();
    if (text == "none") return ROTATE_NONE;
    if (text == "full") return ROTATE_FULL;
    if (text == "45") return ROTATE_45;
    if (text == "static") return ROTATE_STATIC;
    return std::nullopt;
}

std::optional<AnimationSet> ParseAnimationSource(const std::string &path, const std::string &text,
                                                 Diagnostics &diag) {
    // diag may already hold errors from earlier work, so success is judged by whether the count
    // changed, not by whether it is zero.
    int errorsBefore = diag.ErrorCount();
    auto doc = JsonDocument::Parse(path, text, diag);
    if (!doc) return std::nullopt;
    JsonNode root = doc->Root();
    if (!root.ExpectObject(diag, "the animation source")) return std::nullopt;
    root.CheckKeys(diag, {"sheets", "hitboxes", "animations"}, "the animation source");
    Reader reader{diag, {}, {}};
    reader.Sheets(root["sheets"]);
    reader.Hitboxes(root["hitboxes"]);
    reader.Animations(root["animations"]);
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    // A member is not moved implicitly on return, so without std::move the whole set would be
    // copied.
    return std::move(reader.set);
}

// Writes sheets, then animations with their frames, then hitboxes, each list led by a one-byte
// count. The example in the header gives 20 bytes for its sheet list, 26 for its animations and 33
// for its hitboxes, 79 in all. Counts and lengths are cut to a byte unchecked, so larger ones
// would make the file unreadable.
std::vector<uint8_t> EncodeAnimationFile(const AnimationSet &set) {
    std::vector<uint8_t> out;
    // A string is a length byte followed by its characters, with no terminator: "Walk" takes five
    // bytes, and an empty name a single zero.
    auto text = [&](const std::string &s) {
        out.push_back(uint8_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    };
    // Eight bytes for each frame, in a fixed order. Pivots are stored as two's complement, so -8
    // becomes 248.
    auto frame = [&](const AnimFrame &f) {
        out.insert(out.end(), {f.sheet, f.hitbox, f.x, f.y, f.w, f.h, uint8_t(f.pivotX), uint8_t(f.pivotY)});
    };
    out.push_back(uint8_t(set.sheets.size()));
    for (const auto &s : set.sheets) text(s);
    out.push_back(uint8_t(set.animations.size()));
    for (const auto &a : set.animations) {
        text(a.name);
        // A static-rotation animation stores both sets; the engine halves the count it reads.
        out.push_back(uint8_t(a.frames.size() + a.rotatedFrames.size()));
        out.push_back(a.speed);
        out.push_back(a.loopPoint);
        out.push_back(a.rotationStyle);
        for (const auto &f : a.frames) frame(f);
        for (const auto &f : a.rotatedFrames) frame(f);
    }
    out.push_back(uint8_t(set.hitboxes.size()));
    // Each hitbox takes 32 bytes, eight boxes of four edges. Names are not written, so the order
    // here must stay the one that the frames' hitbox numbers refer to.
    for (const auto &h : set.hitboxes)
        for (const auto &box : h.boxes)
            for (int8_t edge : box) out.push_back(uint8_t(edge));
    return out;
}

} // namespace quill::anim
