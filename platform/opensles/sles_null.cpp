// The `null` backend: a thread that takes each queued buffer for as long as it would play at 44.1 kHz
// and discards it, so the game runs at its real pace without a sound device.
#include <errno.h>
#include <time.h>

#include "sles_internal.h"

struct NullOutput {
    pthread_t thread;
    pthread_cond_t wake; // on the monotonic clock
    uint8_t quit;
};

static NullOutput nullOutputs[SLES_PLAYER_COUNT];

static bool NullPlaying(const SlesPlayer *player) {
    return player->object.live && player->playState == SL_PLAYSTATE_PLAYING;
}

static void AddNanoseconds(timespec *time, int64_t ns) {
    ns += time->tv_nsec;
    time->tv_sec += ns / 1000000000;
    time->tv_nsec = ns % 1000000000;
}

static bool Before(const timespec &a, const timespec &b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

static void *NullThread(void *argument) {
    SlesPlayer *player = (SlesPlayer *)argument;
    NullOutput *output = &nullOutputs[SlesPlayerIndex(player)];
    timespec deadline = {};
    bool paced = false; // deadline continues the previous buffer's
    pthread_mutex_lock(&slesLock);
    while (!output->quit) {
        if (!NullPlaying(player) || player->queueCount == 0) {
            paced = false;
            pthread_cond_wait(&output->wake, &slesLock);
            continue;
        }
        const SlesQueueEntry &entry = player->queue[player->queueHead];
        uint32_t bytes = entry.size - entry.consumed;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // after a pause or a slow callback the clock starts afresh instead of catching up
        if (!paced || Before(deadline, now)) deadline = now;
        AddNanoseconds(&deadline, (int64_t)bytes * 1000000000 / (SLES_SAMPLE_RATE * SLES_FRAME_BYTES));
        paced = true;
        int waited = 0;
        while (!output->quit && NullPlaying(player) && waited != ETIMEDOUT)
            waited = pthread_cond_timedwait(&output->wake, &slesLock, &deadline);
        if (output->quit || !NullPlaying(player)) {
            paced = false;
            continue;
        }
        pthread_mutex_unlock(&slesLock);
        SlesPlayHead(player, nullptr, nullptr);
        pthread_mutex_lock(&slesLock);
    }
    pthread_mutex_unlock(&slesLock);
    return nullptr;
}

static bool NullOpen(SlesPlayer *player) {
    NullOutput *output = &nullOutputs[SlesPlayerIndex(player)];
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    int failed = pthread_cond_init(&output->wake, &attributes);
    pthread_condattr_destroy(&attributes);
    if (failed) return false;
    output->quit = 0;
    pthread_mutex_lock(&slesLock);
    player->wake = &output->wake;
    pthread_mutex_unlock(&slesLock);
    if (pthread_create(&output->thread, nullptr, NullThread, player) != 0) {
        pthread_mutex_lock(&slesLock);
        player->wake = nullptr;
        pthread_mutex_unlock(&slesLock);
        pthread_cond_destroy(&output->wake);
        return false;
    }
    return true;
}

// The play state change has already woken the thread.
static void NullStart(SlesPlayer *player) {}
static void NullStop(SlesPlayer *player) {}

static void NullClose(SlesPlayer *player) {
    NullOutput *output = &nullOutputs[SlesPlayerIndex(player)];
    pthread_mutex_lock(&slesLock);
    output->quit = 1;
    pthread_cond_broadcast(&output->wake);
    pthread_mutex_unlock(&slesLock);
    pthread_join(output->thread, nullptr);
    pthread_mutex_lock(&slesLock);
    player->wake = nullptr;
    pthread_mutex_unlock(&slesLock);
    pthread_cond_destroy(&output->wake);
}

extern const SlesDriver slesNullDriver = {"null", NullOpen, NullStart, NullStop, NullClose, SLES_DRIVER_AUTO};
