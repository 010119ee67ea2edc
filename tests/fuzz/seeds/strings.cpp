// Writes the seed corpus of fuzz_strings: string lists and credits made by the tool chain's strings
// writer from small sources (several languages, multi-line texts, the Japanese "NS" keys, every
// credit style and gaps), read in a few languages.
#include "tests/fuzz/seeds/seed_writer.h"
#include "tools/quill/strings/strings.h"

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "strings");
    const char *list = "[StartGame]\nen: START GAME\nfr: JOUER\nja: \u30b9\u30bf\u30fc\u30c8\n"
                       "[HelpText1]\nen: First line\n  | second line\n  | \"  spaced  \"\n"
                       "[NSExitMessage]\nja: \u7d42\u4e86\n[StageName1]\nen: CLOVER CLIFFS\nde: KLEEKLIPPEN\n"
                       "[Yes]\nen: YES\nfr: OUI\nru: \u0414\u0410\n";
    const char *credits =
        "title Game Design\nname Jo Example\nname Sam Sample\n\nsmall Made with the engine\nlogos\n";
    quill::Diagnostics diag;
    auto strings = quill::strings::ParseStringSource(list, "strings.txt", diag, false);
    auto lines = quill::strings::ParseCredits(credits, "credits.txt", diag, false);
    if (!strings || !lines) return 1;
    seeds::Bytes listFile = quill::strings::EncodeStringList(*strings, "strings.txt");
    seeds::Bytes creditsFile = quill::strings::EncodeCredits(*lines);
    for (int language : {0, 1, 5, 7, 11, 200}) {
        seeds::Bytes head = {uint8_t(language)};
        seeds::U16(head, uint32_t(listFile.size()));
        head.insert(head.end(), listFile.begin(), listFile.end());
        corpus.Add(head, {}, 0, creditsFile);
    }
    return corpus.Finish();
}
