// Fuzz target: any bytes as the string list (16-bit text of "xx:Key:" entry lines with tab-led text
// lines) and the staff credits list, read by the start-up's InitLocalizedStrings in the language the
// input chooses (numbers past the last language included); every localised text and credit line
// must then lie inside the string store and end there.
// Input: [language][u16 length of the string list][StringList.txt][CreditsMobile.txt].
#include "engine/core/core.h"
#include "game/frontend/frontend.h"
#include "tests/fuzz/fuzz_engine.h"

using fuzzeng::Check;

namespace {

uint16_t **const kTexts[] = {&strPressStart,
                             &strTouchToStart,
                             &strStartGame,
                             &strTimeAttack,
                             &strAchievements,
                             &strLeaderboards,
                             &strHelpAndOptions,
                             &strSoundTest,
                             &strSaveSelect,
                             &strPlayerSelect,
                             &strNoSave,
                             &strNewGame,
                             &strDelete,
                             &strDeleteMessage,
                             &strYes,
                             &strNo,
                             &strPelta,
                             &strFerro,
                             &strMaulwerk,
                             &strPause,
                             &strContinue,
                             &strRestart,
                             &strExit,
                             &strDevMenu,
                             &strRestartMessage,
                             &strExitMessage,
                             &strNSRestartMessage,
                             &strNSExitMessage,
                             &strExitGame,
                             &strNetworkMessage,
                             &strNewBestTime,
                             &strRecords,
                             &strNextAct,
                             &strPlay,
                             &strTotalTime,
                             &strInstructions,
                             &strSettings,
                             &strStaffCredits,
                             &strAbout,
                             &strMusic,
                             &strSoundFX,
                             &strSpindash,
                             &strBoxArt,
                             &strControls,
                             &strOn,
                             &strOff,
                             &strCustomizeDPad,
                             &strDPadSize,
                             &strDPadOpacity,
                             &strHelpText1,
                             &strHelpText2,
                             &strHelpText3,
                             &strHelpText4,
                             &strHelpText5,
                             &strVersionName,
                             &strPrivacy,
                             &strTerms};

// Inside the store, and a 0 before its end.
void CheckStored(const uint16_t *text) {
    Check(text >= stringStorage && text < stringStorage + STRING_STORAGE_SIZE);
    const uint16_t *end = stringStorage + STRING_STORAGE_SIZE;
    const uint16_t *p = text;
    while (p < end && *p) ++p;
    Check(p < end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    size_t listSize = size_t(data[1]) | size_t(data[2]) << 8;
    if (listSize > size - 3) listSize = size - 3;
    iofix::Bytes list(data + 3, data + 3 + listSize);
    iofix::Bytes credits(data + 3 + listSize, data + size);
    fuzzeng::InstallPack(
        {{"Data/Game/StringList.txt", list}, {"Data/Game/CreditsMobile.txt", credits, true}});

    gameLanguage = data[0];
    creditsListSize = 0;
    InitLocalizedStrings();
    fuzzeng::CheckReaderIdle();
    Check(stringStorePos >= 0 && stringStorePos < STRING_STORAGE_SIZE);
    for (uint16_t **text : kTexts) CheckStored(*text);
    for (uint16_t *text : strStageList) CheckStored(text);
    for (uint16_t *text : strSaveStageList) CheckStored(text);
    Check(creditsListSize >= 0 && creditsListSize <= CREDITS_LIST_SIZE);
    for (int32_t i = 0; i < creditsListSize; ++i) {
        CheckStored(strCreditsList[i]);
        Check(creditsAdvanceY[i] >= 24.0f);
    }
    gameLanguage = 0;
    CloseCASKContainers();
    return 0;
}
