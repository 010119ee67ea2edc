// The `pump` backend: no thread and no device; the host runs the buffer-queue callbacks through
// QuillPumpAudio, so what a run plays depends only on how often the host pumps.
#include "sles_internal.h"

static bool PumpOpen(SlesPlayer *player) {
    return true;
}
static void PumpStart(SlesPlayer *player) {}
static void PumpStop(SlesPlayer *player) {}
static void PumpClose(SlesPlayer *player) {}

int QuillPumpAudio(int callbacks, QuillPumpSink sink, void *user) {
    if (callbacks <= 0) return 0;
    pthread_mutex_lock(&slesLock);
    SlesPlayer *player = nullptr;
    for (SlesPlayer &candidate : slesPlayers)
        if (candidate.object.live && candidate.driver == &slesPumpDriver &&
            candidate.playState == SL_PLAYSTATE_PLAYING && !candidate.pumping) {
            player = &candidate;
            break;
        }
    if (!player) {
        pthread_mutex_unlock(&slesLock);
        return 0;
    }
    // a sink or callback that pumps again finds this player busy and gets 0
    player->pumping = 1;
    uint32_t generation = player->generation;
    pthread_mutex_unlock(&slesLock);

    int run = 0;
    while (run < callbacks && SlesPlayHead(player, sink, user)) ++run;

    pthread_mutex_lock(&slesLock);
    if (player->generation == generation) player->pumping = 0;
    pthread_mutex_unlock(&slesLock);
    return run;
}

extern const SlesDriver slesPumpDriver = {"pump",   PumpOpen,  PumpStart,
                                          PumpStop, PumpClose, SLES_DRIVER_PUMPED};
