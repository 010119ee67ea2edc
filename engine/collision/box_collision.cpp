// Box collision between two entities: a plain overlap test, two solid-object resolutions that push the
// second entity (the player) out of the first and land it on top, and a one-way platform.
#include "engine/collision/collision.h"
#include "engine/collision/collision_internal.h"
#include "engine/script/script.h" // for Entity, Hitbox and scriptEng

// Tests a box around entity A against a box around entity B and, for the solid and platform forms,
// moves B while leaving A untouched. Script offsets pass through ResolveOffsets and EdgesOf to
// become 16.16 edges. BoxCollisionSolid then tries the four sides in an order chosen from the
// geometry, and the first one that accepts corrects B. The outcome is left in
// scriptEng.checkResult, which each call overwrites, so a script has to read it before the next
// test.
enum {
    HITBOX_EDGE = 0x10000, // an offset with this value takes that edge of box 0 of the current hitbox
    EDGE_MARGIN = 2 << 16,
    HALF_PIXEL = 0x8000,
    PUSH_NUDGE_SPEED = 0x8000
};

enum BoxResult { BOX_NONE = 0, BOX_TOP = 1, BOX_LEFT = 2, BOX_RIGHT = 3, BOX_BOTTOM = 4 };

// A box's offsets from its entity's integer position, with hitbox edges substituted.
struct BoxOffsets {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A box's edges in 16.16, in 64 bits so that no offset a script passes can overflow them.
struct BoxEdges {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

// Offsets are whole pixels and each edge is substituted on its own, so a script can mix hitbox
// edges with explicit numbers.
static BoxOffsets ResolveOffsets(const Entity *entity, int32_t l, int32_t t, int32_t r, int32_t b) {
    const Hitbox *box = GetEntityHitbox(entity);
    BoxOffsets offsets;
    offsets.left = l == HITBOX_EDGE ? box->left[0] : l;
    offsets.top = t == HITBOX_EDGE ? box->top[0] : t;
    offsets.right = r == HITBOX_EDGE ? box->right[0] : r;
    offsets.bottom = b == HITBOX_EDGE ? box->bottom[0] : b;
    return offsets;
}

// The entity's fraction is dropped first: x = 26.5 with a left offset of -10 gives an edge at
// exactly 16.0.
static BoxEdges EdgesOf(const Entity *entity, const BoxOffsets &offsets) {
    int64_t x = entity->xPos >> 16;
    int64_t y = entity->yPos >> 16;
    BoxEdges edges;
    edges.left = (x + offsets.left) * 65536;
    edges.top = (y + offsets.top) * 65536;
    edges.right = (x + offsets.right) * 65536;
    edges.bottom = (y + offsets.bottom) * 65536;
    return edges;
}

// Keeps the low 32 bits, so a position beyond the 16.16 range wraps.
static int32_t ToFixed(int64_t value) {
    return (int32_t)(uint32_t)(uint64_t)value;
}

// B lands on A's top. feet: which of the left, centre and right foot points qualified.
static void LandOnTop(Entity *b, const BoxEdges &a, int32_t bottomOffset, const bool *feet) {
    for (int32_t i = 0; i < 3; ++i) {
        if (feet[i]) b->floorSensors[i] = 1;
    }
    // Must run before gravity is cleared below, or a B landing from the air in a wall mode would
    // lose its speed too.
    if (b->gravity == 0 && (b->collisionMode == CMODE_LWALL || b->collisionMode == CMODE_RWALL)) {
        b->xVel = 0;
        b->speed = 0;
    }
    b->yVel = 0;
    // With A's top at 100 and a bottom offset of 20, B goes to 80.0. The edges then coincide,
    // which TryTop still accepts as contact on the next test.
    b->yPos = ToFixed(a.top - (int64_t)bottomOffset * 65536);
    b->gravity = 0;
    b->angle = 0;
    b->rotation = 0;
    b->controlLock = 0;
    scriptEng.checkResult = BOX_TOP;
}

static void PushLeft(Entity *b, const BoxEdges &a, int32_t rightOffset, bool inputNudge) {
    b->xPos = ToFixed(a.left - (int64_t)rightOffset * 65536);
    // The position is corrected in any case, but speed and pushing change only if B was moving
    // towards A.
    if (b->xVel > 0) {
        if (b->direction == 0) b->pushing = 2;
        b->xVel = 0;
        b->speed = inputNudge && b->collisionMode == CMODE_FLOOR && b->left ? -PUSH_NUDGE_SPEED : 0;
    }
    scriptEng.checkResult = BOX_LEFT;
}

static void PushRight(Entity *b, const BoxEdges &a, int32_t leftOffset, bool inputNudge) {
    b->xPos = ToFixed(a.right - (int64_t)leftOffset * 65536);
    if (b->xVel < 0) {
        if (b->direction == 1) b->pushing = 2;
        // The extra half pixel applies only above one pixel per step; EdgesOf drops it again, so
        // B's box still meets A's edge exactly.
        if (b->xVel < -0x10000) b->xPos = FixedAdd(b->xPos, HALF_PIXEL);
        b->xVel = 0;
        b->speed = inputNudge && b->collisionMode == CMODE_FLOOR && b->right ? PUSH_NUDGE_SPEED : 0;
    }
    scriptEng.checkResult = BOX_RIGHT;
}

// BOX_BOTTOM is reported even when movePosition is false and B stays where it is.
static void HitUnderside(Entity *b, const BoxEdges &a, int32_t topOffset, bool movePosition) {
    if (movePosition) b->yPos = ToFixed(a.bottom - (int64_t)topOffset * 65536);
    if (b->yVel < 0) b->yVel = 0;
    scriptEng.checkResult = BOX_BOTTOM;
}

// Everything one solid test needs about A and B.
struct SolidPair {
    Entity *a;
    Entity *b;
    BoxEdges ea;
    BoxEdges eb;
    BoxOffsets ob;        // B's offsets
    int64_t bx;           // B's integer X in 16.16
    int64_t prevX, prevY; // B's previous position
    bool second;          // BoxCollisionSolid2's rules
};

// The boxes must share more than two pixels of height, so a B resting exactly on A's top is not
// pushed sideways.
static bool SideOverlap(const SolidPair &p) {
    return p.eb.top + EDGE_MARGIN < p.ea.bottom && p.ea.top < p.eb.bottom - EDGE_MARGIN;
}

static bool TopBottomOverlap(const SolidPair &p) {
    return p.eb.left + EDGE_MARGIN < p.ea.right && p.ea.left < p.eb.right - EDGE_MARGIN;
}

static bool TryLeft(const SolidPair &p) {
    // The second rule set compares B's edge with A's own position; the first compares B's previous
    // position, not its edge, with A's edge.
    bool cameFromLeft = p.second ? p.eb.right < p.a->xPos : p.prevX < p.ea.left;
    if (!SideOverlap(p) || p.eb.right < p.ea.left || !cameFromLeft) return false;
    PushLeft(p.b, p.ea, p.ob.right, !p.second);
    return true;
}

static bool TryRight(const SolidPair &p) {
    bool cameFromRight = p.second ? p.eb.left > p.a->xPos : p.prevX > p.ea.right;
    // Unlike TryLeft, which accepts edges that just meet, this needs a real overlap.
    if (!SideOverlap(p) || !(p.eb.left < p.ea.right) || !cameFromRight) return false;
    PushRight(p.b, p.ea, p.ob.left, !p.second);
    return true;
}

static bool TryTop(const SolidPair &p) {
    bool cameFromAbove = p.second ? p.eb.bottom < p.a->yPos : p.prevY < p.ea.top;
    if (p.b->yVel < 0 || !cameFromAbove || p.eb.bottom < p.ea.top) return false;
    bool feet[3];
    int64_t leftFoot = p.eb.left + EDGE_MARGIN;
    int64_t rightFoot = p.eb.right - EDGE_MARGIN;
    // Feet sit two pixels inside B's edges. With A spanning 100 to 132 and B at 94 with offsets of
    // -10 and 10, the feet are at 86, 94 and 102, so only the right one lands.
    feet[0] = p.ea.left < leftFoot && leftFoot < p.ea.right;
    feet[1] = p.ea.left < p.bx && p.bx < p.ea.right;
    feet[2] = p.ea.left < rightFoot && rightFoot < p.ea.right;
    if (!feet[0] && !feet[1] && !feet[2]) return false;
    LandOnTop(p.b, p.ea, p.ob.bottom, feet);
    return true;
}

static bool TryBottom(const SolidPair &p) {
    bool cameFromBelow = p.second ? p.a->yPos < p.eb.top : p.prevY > p.ea.bottom;
    if (!TopBottomOverlap(p) || !cameFromBelow || p.eb.top > p.ea.bottom) return false;
    // Under the first rule set B is moved only while its gravity is 1; the second always moves it.
    HitUnderside(p.b, p.ea, p.ob.top, p.second || p.b->gravity == 1);
    return true;
}

static void BoxCollisionSolid(bool second, Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB,
                              Entity *b, int32_t bL, int32_t bT, int32_t bR, int32_t bB) {
    scriptEng.checkResult = BOX_NONE;
    SolidPair p;
    p.a = a;
    p.b = b;
    p.second = second;
    p.ea = EdgesOf(a, ResolveOffsets(a, aL, aT, aR, aB));
    p.ob = ResolveOffsets(b, bL, bT, bR, bB);
    p.eb = EdgesOf(b, p.ob);
    p.bx = (int64_t)(b->xPos >> 16) * 65536;
    // Stepping back by the current velocity gives the previous position, so this relies on xVel
    // and yVel still being those of the last move.
    p.prevX = (int64_t)b->xPos - b->xVel;
    p.prevY = (int64_t)b->yPos - b->yVel;

    // Each distance is positive when B's position lies outside A on that axis and negative inside.
    // B 20 pixels above the top and 10 inside the left edge gives dv = 20 and dh = -10, so top and
    // bottom go first.
    int64_t dv = b->yPos < a->yPos ? p.ea.top - b->yPos : b->yPos - p.ea.bottom;
    int64_t dh = b->xPos < a->xPos ? p.ea.left - b->xPos : b->xPos - p.ea.right;
    bool sidesFirst = dv < dh;
    // Mostly horizontal motion also puts the sides first: speeds of 6 across and 2 down qualify,
    // as 2 is below 3.
    if (!second && !sidesFirst)
        sidesFirst = (int64_t)AbsoluteValue(b->yVel) < ((int64_t)AbsoluteValue(b->xVel) >> 1);

    if (sidesFirst) {
        // The chain stops at the first success, so B gets at most one correction per call.
        if (TryLeft(p) || TryRight(p) || TryTop(p)) return;
        TryBottom(p);
    } else {
        if (TryTop(p) || TryBottom(p) || TryLeft(p)) return;
        TryRight(p);
    }
}

void BoxCollisionTouch(Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB, Entity *b, int32_t bL,
                       int32_t bT, int32_t bR, int32_t bB) {
    BoxEdges ea = EdgesOf(a, ResolveOffsets(a, aL, aT, aR, aB));
    BoxEdges eb = EdgesOf(b, ResolveOffsets(b, bL, bT, bR, bB));
    // Strict comparisons mean that boxes which only share an edge do not touch.
    scriptEng.checkResult =
        ea.left < eb.right && eb.left < ea.right && ea.top < eb.bottom && eb.top < ea.bottom ? 1 : 0;
}

void BoxCollisionSolid1(Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB, Entity *b, int32_t bL,
                        int32_t bT, int32_t bR, int32_t bB) {
    BoxCollisionSolid(false, a, aL, aT, aR, aB, b, bL, bT, bR, bB);
}

void BoxCollisionSolid2(Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB, Entity *b, int32_t bL,
                        int32_t bT, int32_t bR, int32_t bB) {
    BoxCollisionSolid(true, a, aL, aT, aR, aB, b, bL, bT, bR, bB);
}

void BoxCollisionPlatform(Entity *a, int32_t aL, int32_t aT, int32_t aR, int32_t aB, Entity *b, int32_t bL,
                          int32_t bT, int32_t bR, int32_t bB) {
    scriptEng.checkResult = BOX_NONE;
    BoxEdges ea = EdgesOf(a, ResolveOffsets(a, aL, aT, aR, aB));
    BoxOffsets ob = ResolveOffsets(b, bL, bT, bR, bB);
    BoxEdges eb = EdgesOf(b, ob); // its top is not used
    int64_t bx = (int64_t)(b->xPos >> 16) * 65536;
    // B's bottom may be anywhere from A's top down to just above its bottom, whatever side B came
    // from; a rising B passes through.
    bool standing = ea.top <= eb.bottom && eb.bottom < ea.bottom && b->yVel >= 0;
    bool feet[3];
    // These feet are B's full edges with no margin, and only the left one may coincide with A's
    // left edge.
    feet[0] = standing && ea.left <= eb.left && eb.left < ea.right;
    feet[1] = standing && ea.left < bx && bx < ea.right;
    feet[2] = standing && ea.left < eb.right && eb.right < ea.right;
    if (!feet[0] && !feet[1] && !feet[2]) return;
    LandOnTop(b, ea, ob.bottom, feet);
}
