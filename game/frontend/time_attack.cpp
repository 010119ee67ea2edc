// TimeAttack: eight zone buttons on a tilted strip in three pages, the total of the best times, and
// the opening of the records screen for a chosen zone.
#include "engine/audio/audio.h" // for PlaySfx
#include "engine/input/input.h" // for keys and touch tests
#include "engine/io/io.h"       // for saveRAM, WriteSaveRAMData and ReadSaveRAMData
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_internal.h"
#include "game/frontend/save_screens.h"
#include "game/frontend/widgets.h"

// Runs the time attack screen as a state machine: TimeAttack_Main handles the current state, then
// draws the strip. TimeAttack_Create loads the records, fills empty ones, unlocks zones by the
// furthest stage and makes the widgets, whose handles sit in the TimeAttack payload shared by the
// functions below. On a page, RunPage reads keys or touches and may start a slide to a
// neighbouring page or choose a zone. A chosen zone flashes, the screen turns away and a
// RecordsScreen is made with this object as its owner. Closing starts from a page when the menu
// control asks for it.
const TimeAttackZone timeAttackZones[TIMEATTACK_ZONE_COUNT] = {
    {0, 3, 1, "Data/Game/Menu/TimeAttack1.png"},  {3, 3, 1, "Data/Game/Menu/TimeAttack1.png"},
    {6, 3, 1, "Data/Game/Menu/TimeAttack2.png"},  {9, 3, 2, "Data/Game/Menu/TimeAttack2.png"},
    {12, 3, 2, "Data/Game/Menu/TimeAttack3.png"}, {15, 3, 2, "Data/Game/Menu/TimeAttack3.png"},
    {18, 1, 3, "Data/Game/Menu/Intro.png"},       {19, 6, 3, "Data/Game/Menu/TimeAttack4.png"}};

// Zone buttons' x at rest on page 1; the strip slides them all together, so these are also their
// fixed distances from zone 0 (144 within a page, 432 from one page to the next).
static const float zoneX[TIMEATTACK_ZONE_COUNT] = {-72, 72, 216, 648, 792, 936, 1368, 1512};

// The highest slot stage value (save word 45) from which each zone can be played.
static const int32_t zoneThreshold[TIMEATTACK_ZONE_COUNT] = {4, 7, 10, 13, 16, 19, 20, 20};

// Zone pictures in Intro.png: centre and the direction the window drifts in.
static const float zonePicture[TIMEATTACK_ZONE_COUNT][3] = {{480, 120, 1},  {800, 120, -1}, {160, 360, 1},
                                                            {480, 360, -1}, {800, 360, 1},  {160, 600, -1},
                                                            {800, 840, 1},  {480, 600, -1}};

// Pages 1 to 3: their first and last zone, and zone 0's x while the page is shown.
static const int32_t pageFirst[4] = {0, 0, 3, 6};
// Index 0 is filler, since pages count from 1. The ranges must agree with PageOfZone, from which
// Slide works out the page it has arrived at.
static const int32_t pageLast[4] = {0, 2, 5, 7};
// Found from zoneX: with zone 0 at -792, zone 3 stands at -792 + 648 + 72 = -72, where zone 0
// stood on page 1. Page 3 has two zones and puts them at -36 and 108.
static const float pageTarget[4] = {0, -72, -792, -1476};

// Touch rectangles of a page's zones in screen space (centre x, half width); all centred on y 0 with
// half height 120.
static const float zoneTouch[2][3][2] = {{{-78, 48}, {22, 38}, {100, 30}}, {{-50, 44}, {44, 34}, {0, 0}}};

static float Radians(float degrees) {
    return degrees * (MENU_PI / 180.0f);
}

static MenuControl *Menu(TimeAttack *screen) {
    return NativePayload<MenuControl>(screen->menuControl);
}
static TextLabel *Title(TimeAttack *screen) {
    return NativePayload<TextLabel>(screen->title);
}
static SubMenuButton *TotalButton(TimeAttack *screen) {
    return NativePayload<SubMenuButton>(screen->totalButton);
}
static ZoneButton *Zone(TimeAttack *screen, int32_t z) {
    return NativePayload<ZoneButton>(screen->zoneButtons[z]);
}

// Null when position is at or beyond MENU_ITEM_COUNT or the slot is empty, so callers have to test
// the result.
static CarouselButton *FrontButton(MenuControl *menu) {
    if (menu->position >= MENU_ITEM_COUNT || !menu->items[menu->position]) return nullptr;
    return NativePayload<CarouselButton>(menu->items[menu->position]);
}
static CarouselButton *BackButtonOf(MenuControl *menu) {
    return menu->backButton ? NativePayload<CarouselButton>(menu->backButton) : nullptr;
}

static int32_t PageOfZone(int32_t zone) {
    return zone < 3 ? 1 : zone < 6 ? 2 : 3;
}
// Needs the three page states to have consecutive values in page order; StateOfPage relies on the
// same.
static int32_t PageOfState(int32_t state) {
    return state - TIMEATTACK_PAGE1 + 1;
}
static int32_t StateOfPage(int32_t page) {
    return TIMEATTACK_PAGE1 + page - 1;
}

// ---- records ----

int32_t TimeAttackZoneTime(int32_t zone) {
    if (zone < 0 || zone >= TIMEATTACK_ZONE_COUNT) return 0;
    const TimeAttackZone *info = &timeAttackZones[zone];
    // summed unsigned: times from the save file may be anything, and a sum that overflows wraps
    uint32_t sum = 0;
    // Rank 0 is the first of an entry's SAVE_RECORD_RANK_COUNT words. Zone 7 has firstEntry 19 and
    // entryCount 6, so it adds up entries 19 to 24.
    for (int32_t k = info->firstEntry; k < info->firstEntry + info->entryCount; ++k)
        sum += uint32_t(saveRAM[SAVE_RECORDS + SAVE_RECORD_RANK_COUNT * k]);
    return int32_t(sum);
}

// Adds rank 0 of the whole record table rather than the zone sums, wrapping on overflow as
// TimeAttackZoneTime does.
int32_t TimeAttackTotalTime() {
    uint32_t total = 0;
    for (int32_t k = 0; k < SAVE_RECORD_ENTRY_COUNT; ++k)
        total += uint32_t(saveRAM[SAVE_RECORDS + SAVE_RECORD_RANK_COUNT * k]);
    return int32_t(total);
}

// Rebuilds the texts from saveRAM as it is now, so it has to be called again after a record
// changes. A null object is ignored and buttons that do not exist are skipped.
void RefreshTimeAttackTimes(NativeObject *object) {
    if (!object) return;
    TimeAttack *screen = NativePayload<TimeAttack>(object);
    for (int32_t z = 0; z < TIMEATTACK_ZONE_COUNT; ++z) {
        if (!screen->zoneButtons[z]) continue;
        ZoneButton *button = Zone(screen, z);
        // Emptied first, because the time is added to the text already there; the total below gets
        // the same effect by setting its caption first.
        button->time[0] = 0;
        AddTimeStringToFontN(button->time, TimeAttackZoneTime(z), FONT_TEXT, ZONE_TEXT_SIZE);
    }
    screen->total = TimeAttackTotalTime();
    if (!screen->totalButton) return;
    SubMenuButton *total = TotalButton(screen);
    SetStringToFontN(total->text, strTotalTime, FONT_LABEL, LABEL_TEXT_SIZE);
    AddTimeStringToFontN(total->text, screen->total, FONT_LABEL, LABEL_TEXT_SIZE);
}

// Empty times get their defaults; the save file is written once if any did.
static void FillDefaultTimes() {
    bool filled = false;
    for (int32_t k = 0; k < SAVE_RECORD_ENTRY_COUNT; ++k) {
        const int32_t defaultTime =
            k < SAVE_RECORD_SPECIAL_FIRST ? SAVE_RECORD_STAGE_DEFAULT : SAVE_RECORD_SPECIAL_DEFAULT;
        for (int32_t rank = 0; rank < SAVE_RECORD_RANK_COUNT; ++rank) {
            int32_t *time = &saveRAM[SAVE_RECORDS + SAVE_RECORD_RANK_COUNT * k + rank];
            // Zero stands for a time not set yet; other values are left alone, whatever they are.
            if (*time != 0) continue;
            *time = defaultTime;
            filled = true;
        }
    }
    if (filled) WriteSaveRAMData();
}

// ---- matrices ----

static void BuildStripMatrix(TimeAttack *screen) {
    // Turned first and moved afterwards, so stripY shifts the tilted strip straight up or down and
    // not along its slope. The result is stored, so this has to be called again whenever stripY
    // has changed.
    MatrixRotateXYZ(screen->stripMatrix, 0.0f, Radians(12.25f), Radians(6.125f));
    MenuTranslateAfter(screen->stripMatrix, screen->scratchMatrix, 0.0f, screen->stripY, 80.0f);
}

// Builds the matrix afresh from titleAngle, so callers change the angle first and then call this.
// PlaceTotalButton works the same way on the button's parentMatrix.
static void PlaceTitle(TimeAttack *screen) {
    float *m = Title(screen)->matrix;
    MatrixRotateY(m, screen->titleAngle);
    MenuTranslateAfter(m, screen->scratchMatrix, -128.0f, 80.0f, 160.0f);
}

static void PlaceTotalButton(TimeAttack *screen) {
    float *m = TotalButton(screen)->parentMatrix;
    MatrixRotateY(m, screen->totalAngle);
    MenuTranslateAfter(m, screen->scratchMatrix, -128.0f, 48.0f, 160.0f);
}

// The zones keep their distances from zone 0, which goes to zone0X. For page 2 that is -792, so
// zone 4 lands at -792 + 792 + 72 = 72.
static void PlaceZones(TimeAttack *screen, float zone0X) {
    for (int32_t z = 0; z < TIMEATTACK_ZONE_COUNT; ++z) Zone(screen, z)->x = zone0X + zoneX[z] - zoneX[0];
}

// ---- create ----

void TimeAttack_Create(NativeObject *object) {
    TimeAttack *screen = NativePayload<TimeAttack>(object);
    screen->menuControl = GetNativeObject(0);

    // Has to come before the steps that look at saveRAM. The defaults are then filled in ahead of
    // the total, so that they are counted in it.
    ReadSaveRAMData();
    FillDefaultTimes();
    screen->total = TimeAttackTotalTime();

    // Starts from the stored value, so a slot with a lower stage cannot take back zones unlocked
    // earlier.
    int32_t furthest = saveRAM[SAVE_FURTHEST_STAGE];
    for (int32_t slot = 0; slot < SAVE_SLOT_COUNT; ++slot)
        if (saveRAM[SAVE_SLOT_WORDS * slot + SAVE_SLOT_STAGE] > furthest)
            furthest = saveRAM[SAVE_SLOT_WORDS * slot + SAVE_SLOT_STAGE];
    saveRAM[SAVE_FURTHEST_STAGE] = furthest;

    for (int32_t z = 0; z < TIMEATTACK_ZONE_COUNT; ++z) {
        screen->zoneButtons[z] = CreateNativeObject(ZoneButton_Create, ZoneButton_Main);
        ZoneButton *button = Zone(screen, z);
        button->x = zoneX[z];
        SetStringToFontN(button->name, strStageList[z], FONT_TEXT, ZONE_TEXT_SIZE);
        button->nameHalfWidth = 0.5f * GetTextWidth(button->name, FONT_TEXT, 0.25f);
        button->pictureCentreX = zonePicture[z][0];
        button->pictureCentreY = zonePicture[z][1];
        button->angleSpeed = zonePicture[z][2];
        // With furthest at 10, zones 0 to 2 pass their thresholds of 4, 7 and 10, while zone 3
        // with 13 does not. Neither keys nor touches can choose a zone without this flag.
        button->hasTime = furthest >= zoneThreshold[z];
    }

    screen->stripY = -400.0f;
    float resting[16];
    // The touch tests use the strip's pose at a height of -36, towards which Open moves it. It is
    // inverted once here, so they do not follow the strip while it slides in or away.
    MatrixRotateXYZ(resting, 0.0f, Radians(12.25f), Radians(6.125f));
    MenuTranslateAfter(resting, screen->scratchMatrix, 0.0f, -36.0f, 240.0f);
    MatrixInvert(screen->touchMatrix, resting);
    BuildStripMatrix(screen);

    screen->title = CreateNativeObject(TextLabel_Create, TextLabel_Main);
    TextLabel *title = Title(screen);
    title->font = FONT_HEADING;
    title->scale = 0.2f;
    title->alpha = 0;
    title->z = 0.0f;
    title->state = LABEL_SHOWN;
    title->alignOffset = 512.0f;
    SetStringToFontN(title->text, strTimeAttack, FONT_HEADING, LABEL_TEXT_SIZE);
    title->useMatrix = 1;
    // TurnAway sets the same 22.5 degrees as the target again, so the title comes back to this
    // pose after the records.
    screen->titleAngle = screen->titleTargetAngle = Radians(22.5f);
    PlaceTitle(screen);

    screen->totalButton = CreateNativeObject(SubMenuButton_Create, SubMenuButton_Main);
    SubMenuButton *total = TotalButton(screen);
    total->slideOffset = 512.0f;
    total->textY = -4.0f;
    total->z = 0.0f;
    total->textScale = 0.1f;
    total->useMatrix = 1;
    screen->totalAngle = screen->totalTargetAngle = Radians(16.0f);
    PlaceTotalButton(screen);

    RefreshTimeAttackTimes(object);
    screen->arrowTexture = uint8_t(LoadTexture("Data/Game/Menu/ArrowButtons.png", 1));
}

// ---- pages ----

static bool PageHasLeft(int32_t page) {
    return page > 1;
}
static bool PageHasRight(int32_t page) {
    return page < 3;
}

// The page and the selection must belong together: the strip moves to the page's target, but Slide
// takes the state it ends in from the selection.
static void StartSlide(TimeAttack *screen, int32_t page, int32_t selection) {
    screen->slideSelection = selection;
    screen->slideTarget = pageTarget[page];
    screen->timer = 0.0f;
    screen->state = TIMEATTACK_SLIDING;
}

// A page turn by arrow or swipe; the keys land on the new page's nearest zone.
static void TurnPage(TimeAttack *screen, int32_t page, int32_t direction) {
    if (direction > 0 && !PageHasRight(page)) return;
    if (direction < 0 && !PageHasLeft(page)) return;
    const int32_t next = page + direction;
    PlaySfx(SFX_MENU_MOVE, 0);
    // Going right from page 1 picks zone 3, the first of page 2; going left from page 3 picks zone
    // 5, the last of page 2.
    StartSlide(screen, next, direction > 0 ? pageFirst[next] : pageLast[next]);
}

// The selection is stored for touches too, because TIMEATTACK_CHOSEN watches that zone's button
// and TurnAway hands the selection to the records screen.
static void ChooseZone(TimeAttack *screen, int32_t zone) {
    PlaySfx(SFX_MENU_SELECT, 0);
    Zone(screen, zone)->state = ZONE_FLASHING;
    screen->selection = zone;
    screen->state = TIMEATTACK_CHOSEN;
}

static void ReadPageKeys(TimeAttack *screen, int32_t page) {
    if (gKeyDown.touches > 0) {
        // the key highlight goes too, or lifting this touch would choose the highlighted zone
        usePhysicalControls = 0;
        for (int32_t z = 0; z < TIMEATTACK_ZONE_COUNT; ++z) Zone(screen, z)->state = ZONE_IDLE;
        return;
    }
    screen->leftPressed = screen->rightPressed = 0;
    // The selection can be off this page, because Slide does not carry it along in touch mode. On
    // page 2 with zone 1 still selected, it becomes zone 3.
    if (screen->selection < pageFirst[page] || screen->selection > pageLast[page])
        screen->selection = pageFirst[page];
    // Left wins when both are pressed. On page 2 it moves from zone 4 to zone 3, and from zone 3
    // it slides to page 1 with zone 2; on zone 0 it does nothing.
    if (gKeyPress.keys[KEY_LEFT]) {
        if (screen->selection > pageFirst[page]) {
            screen->selection--;
            PlaySfx(SFX_MENU_MOVE, 0);
        } else if (PageHasLeft(page)) {
            PlaySfx(SFX_MENU_MOVE, 0);
            StartSlide(screen, page - 1, pageLast[page - 1]);
            // Leaving here keeps a start press in the same call from replacing the slide just
            // begun with a choice.
            return;
        }
    } else if (gKeyPress.keys[KEY_RIGHT]) {
        if (screen->selection < pageLast[page]) {
            screen->selection++;
            PlaySfx(SFX_MENU_MOVE, 0);
        } else if (PageHasRight(page)) {
            PlaySfx(SFX_MENU_MOVE, 0);
            StartSlide(screen, page + 1, pageFirst[page + 1]);
            return;
        }
    }
    for (int32_t z = 0; z < TIMEATTACK_ZONE_COUNT; ++z)
        Zone(screen, z)->state = z == screen->selection ? ZONE_LIT : ZONE_IDLE;
    // Keys can light a zone without hasTime but not choose it; by touch such a zone does not even
    // light up.
    if (Zone(screen, screen->selection)->hasTime == 1 && (gKeyPress.keys[KEY_START] || gKeyPress.keys[KEY_A]))
        ChooseZone(screen, screen->selection);
}

static void ReadPageTouches(TimeAttack *screen, int32_t page) {
    if (gKeyDown.touches > 0) {
        // Cleared before the tests below light a zone again, so a finger that slides off a zone
        // before lifting does not choose it.
        for (int32_t z = 0; z < TIMEATTACK_ZONE_COUNT; ++z) Zone(screen, z)->state = ZONE_IDLE;
        // The touch has to hit the band in the strip's own plane first; the zones are then told
        // apart by rectangles in screen space.
        if (CheckTouchRectMatrix(&gKeyDown, screen->touchMatrix, 0.0f, 16.0f, 512.0f, 40.0f) >= 0) {
            const float(*rects)[2] = zoneTouch[page == 3 ? 1 : 0];
            for (int32_t z = pageFirst[page]; z <= pageLast[page]; ++z) {
                const float *rect = rects[z - pageFirst[page]];
                if (Zone(screen, z)->hasTime == 1 &&
                    CheckTouchRect(&gKeyDown, rect[0], 0.0f, rect[1], 120.0f) >= 0)
                    Zone(screen, z)->state = ZONE_LIT;
            }
        }
        // The pressed flags outlast this call, as an arrow acts when the finger lifts. They drop
        // to 0 if the finger leaves the arrow first.
        screen->rightPressed =
            PageHasRight(page) && CheckTouchRect(&gKeyDown, 144.0f, -2.0f, 12.0f, 24.0f) >= 0;
        screen->leftPressed =
            PageHasLeft(page) && CheckTouchRect(&gKeyDown, -150.0f, -40.0f, 16.0f, 24.0f) >= 0;
        if (screen->rightPressed) screen->rightAlpha = 256;
        if (screen->leftPressed) screen->leftAlpha = 256;

        // a swipe turns the page; it starts again from wherever the finger is afterwards
        const float x = gKeyDown.touchXF[0];
        if (!screen->swiping) {
            screen->swiping = 1;
            screen->swipeStartX = x;
        } else if (x < screen->swipeStartX - 16.0f || x > screen->swipeStartX + 16.0f) {
            const int32_t direction = x < screen->swipeStartX ? 1 : -1;
            if ((direction > 0 && PageHasRight(page)) || (direction < 0 && PageHasLeft(page))) {
                for (int32_t z = 0; z < TIMEATTACK_ZONE_COUNT; ++z) Zone(screen, z)->state = ZONE_IDLE;
                screen->swiping = 0;
                TurnPage(screen, page, direction);
                return;
            }
        }
    } else {
        // With no finger down, this acts on what the last touched call left behind. A lit zone
        // comes before the arrows.
        screen->swiping = 0;
        for (int32_t z = pageFirst[page]; z <= pageLast[page]; ++z) {
            if (Zone(screen, z)->state == ZONE_LIT) {
                ChooseZone(screen, z);
                return;
            }
        }
        if (screen->rightPressed) {
            TurnPage(screen, page, 1);
            return;
        }
        if (screen->leftPressed) {
            TurnPage(screen, page, -1);
            return;
        }
    }
    // A direction key switches to key control and places the selection: left starts on the page's
    // last zone, right on its first. ReadPageKeys takes over on the next call.
    if (gKeyDown.keys[KEY_LEFT]) {
        usePhysicalControls = 1;
        screen->selection = pageLast[page];
    } else if (gKeyDown.keys[KEY_RIGHT]) {
        usePhysicalControls = 1;
        screen->selection = pageFirst[page];
    }
}

// Steps by 32 and stops at 0 or 256, so a full fade takes eight calls.
static void MoveArrowAlpha(int32_t *alpha, bool shown) {
    if (shown)
        *alpha = *alpha + 32 < 256 ? *alpha + 32 : 256;
    else
        *alpha = *alpha - 32 > 0 ? *alpha - 32 : 0;
}

static void RunPage(TimeAttack *screen) {
    const int32_t page = PageOfState(screen->state);
    MoveArrowAlpha(&screen->leftAlpha, PageHasLeft(page));
    MoveArrowAlpha(&screen->rightAlpha, PageHasRight(page));
    if (usePhysicalControls == 1)
        ReadPageKeys(screen, page);
    else
        ReadPageTouches(screen, page);
    // Checked after the input, so closing overrides a slide or choice begun in the same call.
    // Slide does not look at the menu state, so a close asked for during a slide is picked up once
    // the page is reached.
    if (Menu(screen)->state == MENU_CLOSING) {
        screen->state = TIMEATTACK_CLOSING;
        screen->timer = 0.0f;
    }
}

static void Slide(TimeAttack *screen) {
    // Without this, the arrow that began the slide would still count as pressed on the new page
    // and turn it again.
    screen->leftPressed = screen->rightPressed = 0;
    PlaceZones(screen, MenuApproach(Zone(screen, 0)->x, screen->slideTarget, 6.0f));
    screen->timer += 1.5f * deltaTime;
    // At 1.5 per second the timer passes 1 after about two thirds of a second.
    if (screen->timer <= 1.0f) return;
    screen->timer = 0.0f;
    // Set exactly, as the easing may still be short of the target when the time is up.
    PlaceZones(screen, screen->slideTarget);
    screen->state = StateOfPage(PageOfZone(screen->slideSelection));
    if (usePhysicalControls == 1) screen->selection = screen->slideSelection;
}

// ---- turning to the records and back ----

static void MoveCarouselAside(TimeAttack *screen, float frontX, float backX) {
    MenuControl *menu = Menu(screen);
    if (CarouselButton *front = FrontButton(menu)) front->x = MenuApproach(front->x, frontX, 16.0f);
    if (CarouselButton *back = BackButtonOf(menu)) back->x = MenuApproach(back->x, backX, 16.0f);
}

static void TurnAway(NativeObject *object, TimeAttack *screen, float e) {
    MoveArrowAlpha(&screen->leftAlpha, false);
    MoveArrowAlpha(&screen->rightAlpha, false);
    screen->stripY = MenuApproach(screen->stripY, -512.0f, 16.0f);
    BuildStripMatrix(screen);
    TurnTitleAway(&screen->titleAngle, &screen->titleAngleSpeed, screen->titleTargetAngle, e);
    PlaceTitle(screen);
    TurnButtonAway(&screen->totalAngle, &screen->totalAngleSpeed, screen->totalTargetAngle, e);
    PlaceTotalButton(screen);
    MoveCarouselAside(screen, 512.0f, 1024.0f);
    // The total button's angle alone decides when the turn is over: it runs from 16 degrees down
    // to -90, and the records screen is not made before that.
    if (screen->totalAngle > screen->totalTargetAngle) return;

    screen->state = TIMEATTACK_RECORDS;
    // The targets for TurnBack are set up here, along with a speed for the total button of
    // opposite sign to the one used for turning away.
    screen->titleTargetAngle = Radians(22.5f);
    screen->totalTargetAngle = Radians(16.0f);
    screen->totalAngleSpeed = -0.02f;
    screen->recordsScreen = CreateNativeObject(RecordsScreen_Create, RecordsScreen_Main);
    RecordsScreen *records = NativePayload<RecordsScreen>(screen->recordsScreen);
    records->owner = object;
    // This is the zone's index, 0 to 7, and not a record entry number as in timeAttackZones.
    records->entry = screen->selection;
}

static void TurnBack(TimeAttack *screen, float e) {
    TurnButtonBack(&screen->titleAngle, &screen->titleAngleSpeed, screen->titleTargetAngle, e);
    PlaceTitle(screen);
    TurnButtonBack(&screen->totalAngle, &screen->totalAngleSpeed, screen->totalTargetAngle, e);
    PlaceTotalButton(screen);
    screen->stripY = MenuApproach(screen->stripY, -38.0f, 16.0f);
    BuildStripMatrix(screen);
    // The back button is sent towards 230, beyond the 240 tested below, so the test is passed
    // while the easing is still under way.
    MoveCarouselAside(screen, 112.0f, 230.0f);

    MenuControl *menu = Menu(screen);
    CarouselButton *back = BackButtonOf(menu);
    // The back button's arrival ends this state. Without one there is nothing to wait for, and the
    // state ends on its first call.
    if (back && back->x >= 240.0f) return;
    if (back) back->x = 240.0f;
    // Releases the carousel, which TIMEATTACK_CHOSEN had put in MENU_HELD.
    menu->state = MENU_SCREEN_OPEN;
    screen->state = StateOfPage(PageOfZone(screen->selection));
}

// ---- opening and closing ----

static void Open(TimeAttack *screen, float e) {
    TextLabel *title = Title(screen);
    title->alignOffset /= 1.125f * e;
    screen->timer += 2.0f * deltaTime;
    title->alpha = int32_t(256.0f * screen->timer);
    TotalButton(screen)->slideOffset = MenuApproach(TotalButton(screen)->slideOffset, -176.0f, 16.0f);
    screen->stripY = MenuApproach(screen->stripY, -36.0f, 8.0f);
    BuildStripMatrix(screen);
    if (screen->timer <= 1.0f) return;
    screen->timer = 0.0f;
    screen->state = TIMEATTACK_PAGE1;
    // Cleared so that a press left over from the opening is not taken by ReadPageKeys as choosing
    // a zone.
    gKeyPress.keys[KEY_START] = 0;
    gKeyPress.keys[KEY_A] = 0;
}

// Returns true once the screen has removed itself and its widgets.
static bool Close(NativeObject *object, TimeAttack *screen, float e) {
    MoveArrowAlpha(&screen->leftAlpha, false);
    MoveArrowAlpha(&screen->rightAlpha, false);
    Title(screen)->alignOffset += 10.0f * e;
    TotalButton(screen)->slideOffset += 12.0f * e;
    screen->stripY = MenuApproach(screen->stripY, -512.0f, 16.0f);
    BuildStripMatrix(screen);
    screen->timer += 2.0f * deltaTime;
    if (screen->timer <= 1.0f) return false;
    // The widgets go first, because their handles are read from this object's payload; the object
    // itself goes last.
    RemoveNativeObject(screen->totalButton);
    RemoveNativeObject(screen->title);
    for (int32_t z = 0; z < TIMEATTACK_ZONE_COUNT; ++z) RemoveNativeObject(screen->zoneButtons[z]);
    RemoveNativeObject(object);
    return true;
}

// The dark band and the arrows, under the strip's matrix, which stays set for the zone buttons after
// this object.
static void DrawStrip(TimeAttack *screen) {
    SetRenderBlendMode(1);
    NewRenderState();
    SetRenderMatrix(screen->stripMatrix);
    // Three screen widths long and starting one width left of the origin, so the tilted band
    // reaches past both sides.
    RenderRect(-SCREEN_XSIZE_F, 68.0f, 160.0f, 3.0f * SCREEN_XSIZE_F, 120.0f, 0, 0, 0, 192);
    RenderImageFlipH(-152.0f, 12.0f, 160.0f, 0.3f, 0.3f, 64, 64, 128, 128, 0,
                     screen->leftPressed ? 128.0f : 0.0f, screen->leftAlpha, screen->arrowTexture);
    RenderImage(300.0f, 12.0f, 160.0f, 0.35f, 0.35f, 64, 64, 128, 128, 0,
                screen->rightPressed ? 128.0f : 0.0f, screen->rightAlpha, screen->arrowTexture);
}

void TimeAttack_Main(NativeObject *object) {
    TimeAttack *screen = NativePayload<TimeAttack>(object);
    // The length of this call in 60ths of a second: 1 at 60 frames per second, 2 at 30.
    const float e = 60.0f * deltaTime;
    switch (screen->state) {
        case TIMEATTACK_WAITING:
            screen->timer += deltaTime;
            if (screen->timer > 1.0f) {
                screen->timer = 0.0f;
                screen->state = TIMEATTACK_OPENING;
            }
            break;
        case TIMEATTACK_OPENING: Open(screen, e); break;
        case TIMEATTACK_PAGE1:
        case TIMEATTACK_PAGE2:
        case TIMEATTACK_PAGE3: RunPage(screen); break;
        case TIMEATTACK_SLIDING: Slide(screen); break;
        case TIMEATTACK_CHOSEN:
            // the carousel waits until the chosen zone has finished flashing
            Menu(screen)->state = MENU_HELD;
            // ChooseZone set the button to ZONE_FLASHING, so being idle again means the flash is
            // over. The targets of -90 degrees then start the turn.
            if (Zone(screen, screen->selection)->state == ZONE_IDLE) {
                screen->state = TIMEATTACK_TURNING_AWAY;
                screen->titleTargetAngle = Radians(-90.0f);
                screen->titleAngleSpeed = 0.0f;
                screen->totalTargetAngle = Radians(-90.0f);
                screen->totalAngleSpeed = 0.02f;
            }
            break;
        case TIMEATTACK_TURNING_AWAY: TurnAway(object, screen, e); break;
        // Nothing moves while the records screen is up, and this switch does not leave the state
        // by itself.
        case TIMEATTACK_RECORDS: break;
        case TIMEATTACK_TURNING_BACK: TurnBack(screen, e); break;
        case TIMEATTACK_CLOSING:
            // Once Close has removed the object its payload is gone, so DrawStrip must not run.
            if (Close(object, screen, e)) return;
            break;
        default: break;
    }
    // Runs in the waiting and records states too, since the zone buttons depend on the matrix it
    // sets.
    DrawStrip(screen);
}
