// Aseprite's JSON sheet export (hash or array of frames) to an animation set: every tag becomes an
// animation (the whole export is one animation when there are no tags), frame durations become the
// animation speed (a frame lasting a multiple of the shortest is repeated), a slice named "pivot"
// places the object's origin (default: the centre of the untrimmed frame), and slices "hitbox" (all
// eight boxes) and "hitbox0" to "hitbox7" give the hitboxes.
#include "tools/quill/anim/anim_build.h"

#include "tools/quill/anim/anim_internal.h"
#include "tools/quill/common/json_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace quill::anim {

namespace {

// At 240 a frame lasts 4000 / 240 = 16.7 ms, one engine step of 1/60 s, so a faster speed could
// not show more frames.
enum { ENGINE_STEPS_PER_FRAME = 240, MS_PER_SPEED_UNIT = 4000 }; // speed s advances a frame every 4000/s ms

// The node is kept so that problems found later, such as a position out of range, are reported at
// this frame's place in the export. The defaults hold for an export that leaves out trimming or
// duration.
struct ExportFrame {
    JsonNode node;
    int x = 0, y = 0, w = 0, h = 0; // on the sheet
    int offsetX = 0, offsetY = 0;   // of the trimmed rectangle inside the untrimmed frame
    int sourceW = 0, sourceH = 0;
    int duration = 100;
};

// The pivot is measured from the rectangle's own corner and means something only while hasPivot is
// set.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool hasPivot = false;
    int pivotX = 0, pivotY = 0;
};

struct SliceKey {
    int frame = 0;
    Rect bounds;
};

// Reports a missing or unfit field itself, so callers just give up on an empty result. The default
// limits are those of 32 bits, which keeps the cast to int from losing anything.
std::optional<int> IntField(const JsonNode &object, const char *key, Diagnostics &diag,
                            const std::string &what, int64_t min = INT32_MIN, int64_t max = INT32_MAX) {
    JsonNode field = object[key];
    if (!field.Exists()) {
        object.Error(diag, what + " has no \"" + key + "\"");
        return std::nullopt;
    }
    auto v = field.AsInteger(diag, what + "'s " + key, min, max);
    if (!v) return std::nullopt;
    return int(*v);
}

std::optional<Rect> RectField(const JsonNode &object, const char *key, Diagnostics &diag,
                              const std::string &what) {
    JsonNode r = object[key];
    if (!r.ExpectObject(diag, what + "'s \"" + key + "\"")) return std::nullopt;
    // The four fields are read before any is tested, so one run reports each of them that is
    // wrong.
    auto x = IntField(r, "x", diag, what), y = IntField(r, "y", diag, what);
    auto w = IntField(r, "w", diag, what), h = IntField(r, "h", diag, what);
    if (!x || !y || !w || !h) return std::nullopt;
    return Rect{*x, *y, *w, *h};
}

std::optional<ExportFrame> ReadFrame(const JsonNode &node, Diagnostics &diag) {
    if (!node.ExpectObject(diag, "a frame")) return std::nullopt;
    ExportFrame f;
    f.node = node;
    auto rect = RectField(node, "frame", diag, "the frame");
    if (!rect) return std::nullopt;
    if (node["rotated"].IsBool() && node["rotated"].Value().get<bool>()) {
        node.Error(diag, "this frame is stored rotated on the sheet; export without rotation");
        return std::nullopt;
    }
    f.x = rect->x, f.y = rect->y, f.w = rect->w, f.h = rect->h;
    // Without a sourceSize the frame counts as untrimmed, and its untrimmed size is that of the
    // rectangle on the sheet.
    f.sourceW = rect->w, f.sourceH = rect->h;
    if (node["spriteSourceSize"].Exists()) {
        auto trimmed = RectField(node, "spriteSourceSize", diag, "the frame");
        if (!trimmed) return std::nullopt;
        // Only the position is used; the size of the drawn part already comes from the sheet
        // rectangle.
        f.offsetX = trimmed->x, f.offsetY = trimmed->y;
    }
    if (node["sourceSize"].Exists()) {
        JsonNode s = node["sourceSize"];
        auto w = IntField(s, "w", diag, "the source size"), h = IntField(s, "h", diag, "the source size");
        if (!w || !h) return std::nullopt;
        f.sourceW = *w, f.sourceH = *h;
    }
    if (node["duration"].Exists()) {
        // The minimum of 1 matters later, where the shortest duration is a divisor.
        auto d = node["duration"].AsInteger(diag, "the frame's duration (ms)", 1, 65535);
        if (!d) return std::nullopt;
        f.duration = int(*d);
    }
    return f;
}

// The key of a slice that holds at a frame: the last key at or before it.
const Rect *SliceAt(const std::vector<SliceKey> &keys, int frame) {
    const Rect *found = nullptr;
    // The last match in the list wins, so the keys must stand in ascending frame order. With keys
    // at 2 and 5, frame 4 gets the key at 2, frame 5 the other, and frame 1 gets null.
    for (const SliceKey &k : keys)
        if (k.frame <= frame) found = &k.bounds;
    return found;
}

// Empty means not given, which differs from a given 0: speed=0 replaces the speed from the
// durations, while no speed leaves them in charge.
struct TagSettings {
    std::optional<int> loop;
    std::optional<uint8_t> rotation;
    std::optional<int> speed;
};

// A tag's user data: "loop=1 rotation=full speed=30", separated by spaces or commas.
std::optional<TagSettings> ReadTagData(const JsonNode &node, Diagnostics &diag) {
    TagSettings settings;
    // A tag without user data is normal and gives empty settings; an empty optional is kept for
    // data that was reported as wrong.
    if (!node.Exists()) return settings;
    auto text = node.AsString(diag, "the tag's user data");
    if (!text) return std::nullopt;
    std::string spaced = *text;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream words(spaced);
    std::string word;
    bool ok = true;
    while (words >> word) {
        size_t eq = word.find('=');
        std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
        char *end = nullptr;
        long number = std::strtol(value.c_str(), &end, 10);
        // strtol must have used up the whole value, so "12x" is no number. An empty value needs
        // its own test, since strtol stops at its end at once and would pass it as 0.
        bool isNumber = !value.empty() && !*end;
        if (key == "loop" && isNumber && number >= 0 && number <= 255) {
            settings.loop = int(number);
        } else if (key == "speed" && isNumber && number >= 0 && number <= 255) {
            settings.speed = int(number);
        } else if (key == "rotation" && RotationStyleFrom(isNumber ? Json(number) : Json(value))) {
            settings.rotation = *RotationStyleFrom(isNumber ? Json(number) : Json(value));
        } else {
            node.Error(
                diag,
                "the tag's user data holds 'loop=N', 'speed=N' or 'rotation=none|full|45|static', not '" +
                    word + "'");
            // The loop goes on after a bad word, so the remaining ones are checked and reported in
            // the same run.
            ok = false;
        }
    }
    if (!ok) return std::nullopt;
    return settings;
}

} // namespace

// Reads the frames first, since slices and tags refer to them by index, then builds one engine
// frame per export frame, and last strings those together into animations. Most problems are
// reported and skipped over, so that one run shows many of them; the result is handed out only if
// none was added.
std::optional<AnimationSet> ImportAseprite(const std::string &path, const std::string &text,
                                           const AsepriteOptions &options, Diagnostics &diag) {
    // The caller's diagnostics may already hold errors from elsewhere, so success is judged by
    // whether the count has grown.
    int errorsBefore = diag.ErrorCount();
    auto doc = JsonDocument::Parse(path, text, diag);
    if (!doc) return std::nullopt;
    JsonNode root = doc->Root();
    if (!root.ExpectObject(diag, "the export")) return std::nullopt;
    JsonNode framesNode = root["frames"], meta = root["meta"];
    if (!framesNode.IsObject() && !framesNode.IsArray()) {
        root.Error(diag, "not a sheet export: \"frames\" is missing");
        return std::nullopt;
    }

    std::vector<ExportFrame> frames;
    if (framesNode.IsObject()) {
        // The names in a hash export are not used; the order of its members gives the frame
        // numbers. An unreadable frame shifts the later ones down, which does no harm because its
        // error already rules out a result.
        for (const auto &[name, node] : framesNode.Members())
            if (auto f = ReadFrame(node, diag)) frames.push_back(*f);
    } else {
        for (const JsonNode &node : framesNode.Elements())
            if (auto f = ReadFrame(node, diag)) frames.push_back(*f);
    }
    if (frames.empty()) {
        framesNode.Error(diag, "the export has no frames");
        return std::nullopt;
    }

    AnimationSet set;
    std::string sheet = options.sheet;
    if (sheet.empty()) {
        std::string image = meta["image"].IsString() ? meta["image"].Value().get<std::string>() : "";
        if (image.empty()) {
            root.Error(diag, "the export names no image; give the sheet's name with --sheet");
            return std::nullopt;
        }
        // An image "art/player.png" becomes the sheet "player.gif": folder and extension are
        // dropped.
        sheet = std::filesystem::path(image).stem().string() + ".gif";
    }
    if (std::string problem = SheetNameProblem(sheet); !problem.empty()) {
        diag.Error(path, 0, problem);
        return std::nullopt;
    }
    set.sheets.push_back(sheet);
    set.sheetLines.push_back(0);

    // Slices: the pivot and the hitboxes.
    std::map<std::string, std::vector<SliceKey>> slices;
    for (const JsonNode &slice : meta["slices"].Elements()) {
        std::string name = slice["name"].IsString() ? slice["name"].Value().get<std::string>() : "";
        for (const JsonNode &key : slice["keys"].Elements()) {
            auto frame = IntField(key, "frame", diag, "a slice key", 0, int64_t(frames.size()) - 1);
            auto bounds = RectField(key, "bounds", diag, "a slice key");
            if (!frame || !bounds) continue;
            if (key["pivot"].IsObject()) {
                auto px = IntField(key["pivot"], "x", diag, "the slice pivot");
                auto py = IntField(key["pivot"], "y", diag, "the slice pivot");
                // The pivot counts only when both coordinates were read; a half-read one leaves
                // the slice's centre in use.
                if (px && py) bounds->hasPivot = true, bounds->pivotX = *px, bounds->pivotY = *py;
            }
            slices[name].push_back({*frame, *bounds});
        }
    }

    // Engine frames, one per export frame.
    std::vector<AnimFrame> engineFrames(frames.size());
    std::vector<std::optional<AnimHitbox>> frameBoxes(frames.size());
    bool anyBox = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ExportFrame &f = frames[i];
        // Integer halves: an untrimmed frame 33 pixels wide has its default origin at 16.
        int px = f.sourceW / 2, py = f.sourceH / 2;
        // Indexing the map adds an empty list for a missing slice, for which SliceAt gives null.
        // Adding entries to a std::map does not move the others, so pointers found earlier stay
        // valid.
        if (const Rect *pivot = SliceAt(slices["pivot"], int(i))) {
            px = pivot->x + (pivot->hasPivot ? pivot->pivotX : pivot->w / 2);
            py = pivot->y + (pivot->hasPivot ? pivot->pivotY : pivot->h / 2);
        }
        // The offset from the origin to the top-left of the trimmed picture. In a 32 x 32 frame
        // trimmed at (6, 4) with its origin at (16, 16) it is (-10, -12).
        int pivotX = f.offsetX - px, pivotY = f.offsetY - py;
        if (f.x < 0 || f.x > 255 || f.y < 0 || f.y > 255 || f.w < 1 || f.w > 255 || f.h < 1 || f.h > 255) {
            f.node.Error(diag, "frame " + std::to_string(i) + " at (" + std::to_string(f.x) + ", " +
                                   std::to_string(f.y) + ") size " + std::to_string(f.w) + " x " +
                                   std::to_string(f.h) +
                                   " does not fit: positions and sizes on the sheet are 0-255");
            continue;
        }
        // The offsets are stored in signed bytes, so they are checked here before the casts below
        // could wrap them.
        if (pivotX < -128 || pivotX > 127 || pivotY < -128 || pivotY > 127) {
            f.node.Error(diag, "frame " + std::to_string(i) + ": its top-left lies (" +
                                   std::to_string(pivotX) + ", " + std::to_string(pivotY) +
                                   ") from the pivot; the engine keeps offsets of -128 to 127");
            continue;
        }
        AnimFrame &out = engineFrames[i];
        out.x = uint8_t(f.x), out.y = uint8_t(f.y), out.w = uint8_t(f.w), out.h = uint8_t(f.h);
        out.pivotX = int8_t(pivotX), out.pivotY = int8_t(pivotY);

        AnimHitbox hitbox;
        bool has = false;
        // Turns a slice into left, top, right and bottom edges seen from the origin. With the
        // origin at (16, 16), a slice at (8, 6) of size 16 x 26 gives -8, -10, 8, 16. The first
        // edge that does not fit a signed byte is reported and the box dropped.
        auto edges = [&](const Rect &r) -> std::optional<std::array<int8_t, 4>> {
            int e[4] = {r.x - px, r.y - py, r.x + r.w - px, r.y + r.h - py};
            for (int v : e)
                if (v < -128 || v > 127) {
                    f.node.Error(diag, "frame " + std::to_string(i) + ": a hitbox edge lies " +
                                           std::to_string(v) +
                                           " pixels from the pivot; hitboxes reach -128 to 127");
                    return std::nullopt;
                }
            return std::array<int8_t, 4>{int8_t(e[0]), int8_t(e[1]), int8_t(e[2]), int8_t(e[3])};
        };
        // The common box has to come first: it fills all eight, and the numbered slices then
        // replace single ones.
        if (const Rect *all = SliceAt(slices["hitbox"], int(i))) {
            if (auto box = edges(*all)) hitbox.boxes.fill(*box), has = true;
        }
        for (int b = 0; b < 8; ++b)
            if (const Rect *one = SliceAt(slices["hitbox" + std::to_string(b)], int(i)))
                if (auto box = edges(*one)) hitbox.boxes[size_t(b)] = *box, has = true;
        if (has) frameBoxes[i] = hitbox, anyBox = true;
    }
    if (anyBox) {
        for (size_t i = 0; i < frames.size(); ++i) {
            // Once one frame has a hitbox, each frame needs an index into the list, so frames
            // without one share a default entry. Equal boxes are stored once.
            AnimHitbox box = frameBoxes[i].value_or(AnimHitbox{});
            auto it = std::find(set.hitboxes.begin(), set.hitboxes.end(), box);
            // Inserting may move the vector's storage, so the iterator is taken anew from insert
            // before it is turned into an index.
            if (it == set.hitboxes.end()) it = set.hitboxes.insert(set.hitboxes.end(), box);
            // The cast could wrap for a very long list, but the limit check after the loop reports
            // an error then and the set is not returned.
            engineFrames[i].hitbox = uint8_t(it - set.hitboxes.begin());
        }
        if (set.hitboxes.size() > ANIM_HITBOX_LIMIT)
            diag.Error(path, 0,
                       std::to_string(set.hitboxes.size()) +
                           " different hitboxes do not fit: the engine holds 32 for all the animation files "
                           "of a stage");
    }

    // Animations from the tags, or one of the whole export.
    struct Tag {
        JsonNode node;
        std::string name;
        int from, to;
        std::string direction;
    };
    std::vector<Tag> tags;
    for (const JsonNode &node : meta["frameTags"].Elements()) {
        auto name = node["name"].AsString(diag, "a tag's name");
        auto from = IntField(node, "from", diag, "a tag", 0, int64_t(frames.size()) - 1);
        auto to = IntField(node, "to", diag, "a tag", 0, int64_t(frames.size()) - 1);
        if (!name || !from || !to) continue;
        std::string direction =
            node["direction"].IsString() ? node["direction"].Value().get<std::string>() : "forward";
        // A tag written back to front is put in order, so from <= to holds below and each tag
        // covers at least one frame.
        tags.push_back({node, *name, std::min(*from, *to), std::max(*from, *to), direction});
    }
    if (tags.empty()) {
        // Without a given name the file's own is used, so "player.json" makes the animation
        // "player".
        std::string name = options.name.empty() ? std::filesystem::path(path).stem().string() : options.name;
        tags.push_back({root, name, 0, int(frames.size()) - 1, "forward"});
    }

    std::map<std::string, int> seen;
    for (const Tag &tag : tags) {
        if (std::string problem = AnimationNameProblem(tag.name); !problem.empty()) {
            tag.node.Error(diag, problem);
            continue;
        }
        std::string folded = tag.name;
        // The cast to uint8_t is needed because tolower is undefined for negative values, which a
        // plain char may hold for non-ASCII letters.
        for (char &c : folded) c = char(std::tolower(uint8_t(c)));
        if (!seen.emplace(folded, 0).second)
            tag.node.Error(diag, "the tag '" + tag.name + "' is given twice");
        auto settings = ReadTagData(tag.node["data"], diag);
        if (!settings) continue;

        std::vector<int> order;
        bool reverse = tag.direction == "reverse" || tag.direction == "pingpong_reverse";
        for (int i = tag.from; i <= tag.to; ++i) order.push_back(i);
        if (reverse) std::reverse(order.begin(), order.end());
        // The way back leaves out both ends, so that they do not show twice in a row when it
        // loops: frames 0 to 3 play as 0, 1, 2, 3, 2, 1. One or two frames gain nothing.
        if (tag.direction.rfind("pingpong", 0) == 0)
            for (int i = int(order.size()) - 2; i >= 1; --i) order.push_back(order[size_t(i)]);

        Animation anim;
        anim.name = tag.name;
        anim.rotationStyle = settings->rotation.value_or(ROTATE_NONE);
        if (anim.rotationStyle == ROTATE_STATIC) {
            tag.node.Error(
                diag,
                "the \"static\" rotation needs a second set of frames; write it in an animation source");
            continue;
        }
        // One engine speed per animation: the shortest frame sets it, longer ones are repeated.
        int unit = INT32_MAX;
        for (int i : order) unit = std::min(unit, frames[size_t(i)].duration);
        // Where each entry of order begins in anim.frames. Repeats push later entries back, so a
        // loop given in tag frames needs this to find its place.
        std::vector<int> loopStart;
        // A speed in the user data overrides the durations altogether: each frame is then stored
        // once.
        if (settings->speed) {
            anim.speed = uint8_t(*settings->speed);
            for (int i : order) {
                loopStart.push_back(int(anim.frames.size()));
                anim.frames.push_back(engineFrames[size_t(i)]);
            }
        } else {
            long speed = std::lround(double(MS_PER_SPEED_UNIT) / unit);
            if (speed > ENGINE_STEPS_PER_FRAME) {
                tag.node.Warning(diag, "the tag '" + tag.name +
                                           "' has frames shorter than one engine step (1/60 s); "
                                           "they last one step");
                speed = ENGINE_STEPS_PER_FRAME;
            }
            // A shortest frame longer than 8 seconds would round to speed 0, so the lowest speed
            // from durations is 1. Common cases are well inside: 100 ms gives 40.
            anim.speed = uint8_t(std::max(1L, speed));
            bool inexact = false;
            for (int i : order) {
                int d = frames[size_t(i)].duration;
                // With a shortest frame of 100 ms, one of 300 ms is stored three times. One of 250
                // ms rounds to three as well, 50 ms off, and sets the warning.
                int repeats = std::max(1, int(std::lround(double(d) / unit)));
                // One millisecond is let through because exports hold whole milliseconds: 33 and
                // 67 ms count as one and two units.
                if (std::abs(repeats * unit - d) > 1) inexact = true;
                loopStart.push_back(int(anim.frames.size()));
                for (int r = 0; r < repeats; ++r) anim.frames.push_back(engineFrames[size_t(i)]);
            }
            if (inexact)
                tag.node.Warning(diag, "the tag '" + tag.name +
                                           "': frame durations are not multiples of the shortest (" +
                                           std::to_string(unit) + " ms); they are rounded");
        }
        if (settings->loop) {
            // loop counts in playing order, after reversing and with the frames of the way back,
            // and not by frame numbers on the sheet.
            if (*settings->loop >= int(order.size())) {
                tag.node.Error(diag, "the tag '" + tag.name + "' has " + std::to_string(order.size()) +
                                         " frames; loop=" + std::to_string(*settings->loop) +
                                         " is not one of them");
                continue;
            }
            // With durations 100, 300, 100 the entries start at 0, 1 and 4, so loop=2 is stored as
            // 4. A start above 255 would wrap in the cast, but such an animation has too many
            // frames and is refused just below.
            anim.loopPoint = uint8_t(loopStart[size_t(*settings->loop)]);
        }
        if (anim.frames.size() > 255) {
            tag.node.Error(diag, "the tag '" + tag.name + "' makes " + std::to_string(anim.frames.size()) +
                                     " frames; an animation holds at most 255");
            continue;
        }
        set.animations.push_back(std::move(anim));
    }
    if (set.animations.size() > ANIM_COUNT_LIMIT) diag.Error(path, 0, "more than 255 animations");
    // Skipped frames leave default entries in the set, so it must not leave this function once an
    // error was reported; warnings do not hold it back.
    if (diag.ErrorCount() != errorsBefore) return std::nullopt;
    return set;
}

} // namespace quill::anim
