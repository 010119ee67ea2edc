// Native objects: creation order and record reuse, removal, reset in place, the backup sets, the pass's
// skipping and appending rules, bank exhaustion and the screen fade.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "game/frontend/frontend.h"

namespace {

// Each test kind records the order its main functions ran in.
std::vector<std::string> ran;

// Laid over the start of an object's zeroed payload; at most seven characters fit beside the
// terminator, and an object never named reads as "".
struct Tag {
    char name[8];
};

void SetName(NativeObject *object, const char *name) {
    snprintf(NativePayload<Tag>(object)->name, 8, "%s", name);
}
// Copies the name into a string, so clearing or reusing the record later in the frame does not
// change what was logged.
void Record(NativeObject *object) {
    ran.push_back(NativePayload<Tag>(object)->name);
}

void PlainMain(NativeObject *object) {
    Record(object);
}

// Creates one child the first time it runs.
void SpawnerMain(NativeObject *object) {
    Record(object);
    auto *tag = NativePayload<Tag>(object);
    // The name doubles as the "already spawned" flag. Naming "s" leaves a zero at index 1, which
    // the first run turns into '!'; the zero at index 2 comes from the cleared payload and ends
    // "s!". Record ran earlier, so the first frame still logs "s".
    if (tag->name[1] == '!') return;
    tag->name[1] = '!';
    SetName(CreateNativeObject(nullptr, PlainMain), "kid");
}

void SelfRemoverMain(NativeObject *object) {
    Record(object);
    RemoveNativeObject(object);
}

void ClearAndCreateMain(NativeObject *object) {
    Record(object);
    // After this call the running object's own record can be handed out again, so its name has to
    // be recorded first.
    ClearNativeObjects();
    SetName(CreateNativeObject(nullptr, PlainMain), "n0");
    SetName(CreateNativeObject(nullptr, PlainMain), "n1");
    SetName(CreateNativeObject(nullptr, PlainMain), "n2");
}

int createCalls = 0;
void CountingCreate(NativeObject *object) {
    ++createCalls;
    // the payload is all zero when create runs
    for (uint8_t byte : object->payload) EXPECT_EQ(byte, 0);
}

// A copy of the listed slots in running order, taken now, so a later change to the list does not
// affect it.
std::vector<int32_t> List() {
    return std::vector<int32_t>(activeEntityList, activeEntityList + objectCount);
}

class NativeObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        // The bank and list are globals shared by the tests; expected slots such as 0, 1, 2 hold
        // only when counting starts from a cleared bank.
        ClearNativeObjects();
        ran.clear();
        createCalls = 0;
    }
    NativeObject *Make(const char *name, NativeFunction main = PlainMain) {
        // The name is set after creation because creation zeroes the payload; a name written
        // earlier would be lost.
        NativeObject *object = CreateNativeObject(nullptr, main);
        SetName(object, name);
        return object;
    }
};

TEST_F(NativeObjects, RemovedRecordsAreNotReusedBeforeAClear) {
    NativeObject *a = Make("A");
    NativeObject *b = Make("B");
    NativeObject *c = Make("C");
    EXPECT_EQ(a->slot, 0);
    EXPECT_EQ(b->slot, 1);
    EXPECT_EQ(c->slot, 2);
    EXPECT_EQ(List(), (std::vector<int32_t>{0, 1, 2}));

    RemoveNativeObject(b);
    EXPECT_EQ(List(), (std::vector<int32_t>{0, 2}));
    EXPECT_STREQ(NativePayload<Tag>(b)->name, "B") << "a removed record keeps its contents";

    // Slot 1 is off the list, yet D gets the next untouched record, 3. Its list position is the
    // count at that moment, 2.
    NativeObject *d = Make("D");
    EXPECT_EQ(d->slot, 3);
    EXPECT_EQ(d->listPos, 2);
    EXPECT_EQ(List(), (std::vector<int32_t>{0, 2, 3}));

    // C sits at position 1, so D moves down from position 2 to 1 while its stored listPos stays 2.
    // Code that trusts listPos after a removal would look in the wrong place.
    RemoveNativeObject(c);
    EXPECT_EQ(List(), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(d->listPos, 2) << "list position is not updated afterwards";

    // removing an object that is already off the list must not drop another one
    RemoveNativeObject(c);
    EXPECT_EQ(List(), (std::vector<int32_t>{0, 3}));
}

TEST_F(NativeObjects, CreateRunsCreateOnAZeroedRecordAndResetKeepsThePlace) {
    NativeObject *a = Make("A");
    NativeObject *b = CreateNativeObject(CountingCreate, PlainMain);
    EXPECT_EQ(createCalls, 1);
    SetName(b, "B");
    Make("C");

    // CountingCreate checks the payload again here, so the name "B" must be wiped before create
    // runs, while slot and list position survive.
    ResetNativeObject(b, CountingCreate, SelfRemoverMain);
    EXPECT_EQ(createCalls, 2);
    EXPECT_EQ(b->slot, 1);
    EXPECT_EQ(b->listPos, 1);
    EXPECT_EQ(b->main, SelfRemoverMain);
    EXPECT_EQ(List(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(a->main, PlainMain);

    // 511 is the last record of the bank. 0xFFFFFFFF is what -1 becomes as an unsigned 32-bit
    // value, so a "no object" index gives null too.
    EXPECT_EQ(GetNativeObject(511), &objectEntityBank[511]);
    EXPECT_EQ(GetNativeObject(512), nullptr);
    EXPECT_EQ(GetNativeObject(0xFFFFFFFFu), nullptr);
}

TEST_F(NativeObjects, PassRunsNewObjectsSkipsAfterRemovalAndContinuesAfterAClear) {
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, NativeFunction>> objects;
        std::vector<std::string> firstFrame;
        std::vector<std::string> secondFrame;
    };
    // The pass steps by position. With a, r, b, c at 0 to 3, r removing itself at 1 pulls b down
    // to 1 and c to 2; the pass goes on at 2, so b waits a frame. After the clear at position 1,
    // the new objects fill 0 to 2 and only n2 is still ahead.
    const Case cases[] = {
        {"created-in-main-runs-later-the-same-frame",
         {{"s", SpawnerMain}, {"p", PlainMain}},
         {"s", "p", "kid"},
         {"s!", "p", "kid"}},
        {"self-removal-skips-the-next-object",
         {{"a", PlainMain}, {"r", SelfRemoverMain}, {"b", PlainMain}, {"c", PlainMain}},
         {"a", "r", "c"},
         {"a", "b", "c"}},
        {"clear-in-main-goes-on-at-the-next-position",
         {{"a", PlainMain}, {"x", ClearAndCreateMain}, {"b", PlainMain}},
         {"a", "x", "n2"},
         {"n0", "n1", "n2"}},
    };
    for (const Case &c : cases) {
        ClearNativeObjects();
        for (auto &[name, main] : c.objects) Make(name, main);
        ran.clear();
        ProcessNativeObjects();
        EXPECT_EQ(ran, c.firstFrame) << c.name;
        // Without this the second frame's names would be added to those of the first.
        ran.clear();
        ProcessNativeObjects();
        EXPECT_EQ(ran, c.secondFrame) << c.name;
    }
}

TEST_F(NativeObjects, BackupSetsRestoreTheirOwnListAndOnlyTheNormalRestoreAddsAFade) {
    Make("m0");
    NativeObject *gone = Make("m1");
    Make("m2");
    RemoveNativeObject(gone);
    BackupNativeObjects(); // list [0, 2]

    ClearNativeObjects();
    Make("s0");
    BackupNativeObjectsSettings(); // list [0]

    // Three unrelated objects give a live list of [0, 1, 2], so a restore that left either the
    // list or the records alone would show up below.
    ClearNativeObjects();
    Make("x");
    Make("y");
    Make("z");

    // The two saved entries come back and the fade is appended after them, which makes three.
    RestoreNativeObjects();
    ASSERT_EQ(objectCount, 3);
    EXPECT_EQ(activeEntityList[0], 0);
    EXPECT_EQ(activeEntityList[1], 2);
    EXPECT_STREQ(NativePayload<Tag>(&objectEntityBank[2])->name, "m2");
    NativeObject *fade = &objectEntityBank[activeEntityList[2]];
    EXPECT_EQ(fade->main, FadeScreen_Main);
    EXPECT_EQ(fade->slot, 3) << "the saved bank still holds the removed record 1";
    // FadeScreen_Create starts a fade with mode 2, so the restore has to change it to 0, the
    // fade-in, after creating it.
    EXPECT_EQ(NativePayload<FadeScreen>(fade)->mode, 0);

    RestoreNativeObjectsSettings();
    EXPECT_EQ(List(), (std::vector<int32_t>{0}));
    EXPECT_STREQ(NativePayload<Tag>(&objectEntityBank[0])->name, "s0");

    // The first set can be restored a second time, and the fade added by the earlier restore is
    // not part of it.
    RestoreNativeObjectsNoFade();
    EXPECT_EQ(List(), (std::vector<int32_t>{0, 2}));
}

// Fills the list to 512 entries, the last one with `lastMain`.
void FillList(NativeFunction lastMain) {
    ClearNativeObjects();
    // 511 fillers take positions 0 to 510, which leaves position 511 for the object with lastMain.
    for (int i = 0; i < NATIVEOBJECT_COUNT - 1; ++i) SetName(CreateNativeObject(nullptr, PlainMain), "f");
    SetName(CreateNativeObject(nullptr, lastMain), "last");
}

// A global because main functions are plain function pointers and cannot carry captured state.
// Tests set it to null before a pass to prove that the creation happened in that pass.
NativeObject *createdByLast = nullptr;
void CreatorMain(NativeObject *object) {
    createdByLast = CreateNativeObject(nullptr, PlainMain);
    // the creator goes on using its own payload after the call
    SetName(object, "still");
}

bool ListedOnce(int32_t slot) {
    int n = 0;
    // Each match adds 1, so both a missing slot (0) and a duplicate (2 or more) fail the check.
    for (int32_t i = 0; i < objectCount; ++i) n += activeEntityList[i] == slot;
    return n == 1;
}

TEST_F(NativeObjects, AFullListEvictsTheNewestIdleObjectAndKeepsTheCountAt512) {
    FillList(PlainMain);
    NativeObject *last = &objectEntityBank[activeEntityList[511]];
    // CountingCreate also proves that the evicted record is zeroed before reuse: it held the name
    // "last".
    NativeObject *extra = CreateNativeObject(CountingCreate, PlainMain);
    EXPECT_EQ(objectCount, 512);
    EXPECT_EQ(extra, last) << "the object at the last position made room";
    EXPECT_EQ(extra->listPos, 511);
    EXPECT_EQ(createCalls, 1);
    EXPECT_TRUE(ListedOnce(extra->slot));

    // the last object is the one running: it must keep its record, the one before it makes room
    FillList(CreatorMain);
    // Both slots are noted before the pass, because the eviction rearranges these two positions.
    int32_t creatorSlot = activeEntityList[511];
    int32_t victimSlot = activeEntityList[510];
    createdByLast = nullptr;
    ProcessNativeObjects();
    ASSERT_NE(createdByLast, nullptr);
    EXPECT_EQ(objectCount, 512);
    EXPECT_EQ(createdByLast->slot, victimSlot);
    // Dropping the victim at 510 moves the creator down from 511, and the new object is appended
    // at 511 in the victim's record.
    EXPECT_EQ(activeEntityList[510], creatorSlot);
    EXPECT_EQ(activeEntityList[511], victimSlot);
    EXPECT_STREQ(NativePayload<Tag>(&objectEntityBank[creatorSlot])->name, "still");
    EXPECT_STREQ(NativePayload<Tag>(createdByLast)->name, "");
    // A set folds duplicates together, so 512 members from 512 entries means that they all differ.
    std::set<int32_t> distinct(activeEntityList, activeEntityList + objectCount);
    EXPECT_EQ(distinct.size(), 512u) << "no record is listed twice";
}

TEST_F(NativeObjects, ABankOfRemovedRecordsIsReclaimedButNeverAListedOrRunningOne) {
    // 512 records with a main function, only two of them still listed
    for (int i = 0; i < NATIVEOBJECT_COUNT; ++i) CreateNativeObject(nullptr, PlainMain);
    // The head of the list is removed 510 times; the rest move up each time, so slots 0 to 509 go
    // and 510 and 511 remain.
    for (int i = 0; i < NATIVEOBJECT_COUNT - 2; ++i)
        RemoveNativeObject(&objectEntityBank[activeEntityList[0]]);
    ASSERT_EQ(List(), (std::vector<int32_t>{510, 511}));

    NativeObject *reused = CreateNativeObject(nullptr, PlainMain);
    EXPECT_EQ(reused->slot, 0) << "the first record of a removed object";
    EXPECT_EQ(List(), (std::vector<int32_t>{510, 511, 0}));

    // the object removing itself is still running: its record is not handed out from under it
    ClearNativeObjects();
    for (int i = 0; i < NATIVEOBJECT_COUNT; ++i) CreateNativeObject(nullptr, PlainMain);
    for (int slot = 2; slot < NATIVEOBJECT_COUNT; ++slot) RemoveNativeObject(&objectEntityBank[slot]);
    // Resetting swaps the main function in place, so object 0 keeps the first position. The lambda
    // captures nothing, which lets it convert to a NativeFunction.
    ResetNativeObject(&objectEntityBank[0], nullptr, [](NativeObject *self) {
        RemoveNativeObject(self);
        createdByLast = CreateNativeObject(nullptr, PlainMain);
    });
    ASSERT_EQ(List(), (std::vector<int32_t>{0, 1}));
    createdByLast = nullptr;
    // Object 0 removes itself, leaving [1]. Record 0 is still running and record 1 is listed, so
    // the first record free to take is 2, and the list becomes [1, 2].
    ProcessNativeObjects();
    ASSERT_NE(createdByLast, nullptr);
    EXPECT_EQ(createdByLast->slot, 2);
    EXPECT_EQ(List(), (std::vector<int32_t>{1, 2}));
}

TEST_F(NativeObjects, FadeLasts46FramesWithTheAlphaRampOfItsMode) {
    struct Case {
        const char *name;
        int32_t mode;
        int32_t firstAlpha;
        int32_t lastAlpha;
    };
    // The figures fit a step of about 8.53 a frame: 46 steps make roughly 392.5, cut to 392, and
    // 384 less that is about -8.5, cut to -8.
    const Case cases[] = {
        {"fade-in", 0, 375, -8},
        {"fade-out", 1, 8, 392},
        {"fade-out-into-the-game", 2, 8, 392},
    };
    for (const Case &c : cases) {
        ClearNativeObjects();
        NativeObject *fade = CreateNativeObject(FadeScreen_Create, FadeScreen_Main);
        FadeScreen *payload = NativePayload<FadeScreen>(fade);
        EXPECT_EQ(payload->mode, 2) << c.name;
        EXPECT_FLOAT_EQ(payload->speed, 2.0f);
        EXPECT_FLOAT_EQ(payload->duration, 1.5f);
        payload->mode = c.mode;

        int frames = 0;
        int32_t first = 0, last = 0;
        // Modes 0 and 1 end with an empty list, mode 2 with another main function in front. The
        // count is tested first so that an empty list is not indexed, and 100 stops a fade that
        // never ends.
        while (objectCount == 1 && objectEntityBank[activeEntityList[0]].main == FadeScreen_Main &&
               frames < 100) {
            ProcessNativeObjects();
            ++frames;
            if (frames == 1) first = payload->alpha;
            // Also read after the fade's last frame. A removed record keeps its contents, so this
            // works for modes 0 and 1; in mode 2 the record has a new owner by then, so the value
            // is not checked.
            last = payload->alpha;
        }
        EXPECT_EQ(frames, 46) << c.name;
        EXPECT_EQ(first, c.firstAlpha) << c.name;
        if (c.mode != 2) {
            EXPECT_EQ(last, c.lastAlpha) << c.name;
            EXPECT_EQ(objectCount, 0) << c.name;
        } else {
            // the bank was cleared: the record now belongs to the game loop
            ASSERT_EQ(objectCount, 2) << c.name;
            EXPECT_EQ(objectEntityBank[activeEntityList[0]].main, QuillGameLoop_Main);
            EXPECT_EQ(objectEntityBank[activeEntityList[1]].main, VirtualDPad_Main);
            EXPECT_EQ(activeEntityList[0], 0);
            EXPECT_EQ(activeEntityList[1], 1);
        }
    }
}

} // namespace
