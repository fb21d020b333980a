/*
 * Runs the sound channels as small state machines over three kinds of player: the CD, waves and
 * MIDI. orderPlaySound only notes an order; SoundChannelUpdate, called repeatedly, carries it out,
 * starts or stops the player and moves the fade on by one step. Waves come from a cache that
 * PreloadSound fills under a mutex, or are streamed when the cache holds none. The CD and MIDI
 * players are single shared objects, so starting one stops other channels that use it. While sound
 * is off, orders go to a saved array instead, from which ToggleSound restarts the looping ones.
 */
#include "presentation/async_load.h"
#include "media/sound_channel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/standins.h"
#include "foundation/app_exit.h"
#include "foundation/buffer_view.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "media/cd_mci.h"
#include "media/midi_mci.h"
#include "media/mixer_line.h"
#include "media/wave_player.h"
#include "platform/debug_output.h"
#include "platform/host_path.h"
#include "presentation/standins.h"

SNDCHNL g_SoundChannel[SNDCHNL_MAX];
int g_bSoundOff = 0;
SOUNDCACHE* g_SoundCache = nullptr;
uint32_t g_dwSoundCacheCount = 0;
// One order for each channel, addressed by the channel's place in g_SoundChannel.
VBUFFER g_SoundOrderSave;
// Counted from 0 for drive A; a value outside 0..25 makes SoundPlayCDDA pass no drive name.
int32_t g_nCDDrive = -1;
MEDIAHOOKS g_MediaHooks = {nullptr};

namespace {

// Guards the entries of g_SoundCache between the loader and the main thread.
std::mutex g_SoundCacheMutex;

// The order that stands for silence. Its flags are 0, so SoundChannelStart, which restarts only
// looping orders, never starts anything from it.
SNDCHNL_PLAYODR StopOrder() {
    SNDCHNL_PLAYODR o{};
    o.nSound = -1;
    o.bySpeed = 100;
    return o;
}

uint16_t PlayerOfKind(uint16_t wKind) {
    switch (wKind) {
        case SNDSET_CDDA: return SNDPLAYER_CD;
        case SNDSET_WAVE: return SNDPLAYER_WAVE;
        case SNDSET_MIDI: return SNDPLAYER_MIDI;
        default: return SNDPLAYER_NONE;
    }
}

SNDCHNL_PLAYODR* OrderRow(const SNDCHNL* lpChannel) {
    // A buffer not created yet, or one with rows of another size, gives null, and the callers then
    // leave the order unsaved.
    if (!g_SoundOrderSave.lpBase || g_SoundOrderSave.dwItemSize != sizeof(SNDCHNL_PLAYODR)) return nullptr;
    return static_cast<SNDCHNL_PLAYODR*>(
        GetArrayPointer(&g_SoundOrderSave, static_cast<uint32_t>(lpChannel - g_SoundChannel)));
}

// Says whether the channel may go idle. A wave channel without a player object and a channel with
// no player kind both count as ended, so the next update clears them.
int PlayerEnded(const SNDCHNL* ch) {
    switch (ch->wPlayer) {
        case SNDPLAYER_CD: return !g_CDMci.IsRunning();
        case SNDPLAYER_WAVE: return !ch->lpPlayer || !static_cast<CWaveBase*>(ch->lpPlayer)->IsPlaying();
        case SNDPLAYER_MIDI: return !g_MidiMci.IsPlaying();
        default: return 1;
    }
}

void StartPlayer(SNDCHNL* ch) {
    switch (ch->wPlayer) {
        case SNDPLAYER_CD:
            DebugOutputWrite("SNDCHNL_PLAYODR:SoundPlayCDDA\n");
            SoundPlayCDDA(ch, &ch->current);
            break;
        case SNDPLAYER_WAVE:
            DebugOutputWrite("SNDCHNL_PLAYODR:SoundPlayWaveMem\n");
            SoundPlayWaveMem(ch, &ch->current);
            break;
        case SNDPLAYER_MIDI:
            DebugOutputWrite("SNDCHNL_PLAYODR:SoundPlayMidiFile\n");
            SoundPlayMidiFile(ch, &ch->current);
            break;
        default: break;
    }
}

void SetFadeTargets(SNDCHNL* ch, const SNDCHNL_PLAYODR& o) {
    ch->byVolumeTo = o.byVolume;
    ch->chPanTo = o.chPan;
    ch->bySpeedTo = o.bySpeed;
}

void SetFadeStart(SNDCHNL* ch, uint8_t byVolume, int8_t chPan, uint8_t bySpeed) {
    ch->byVolumeFrom = byVolume;
    ch->chPanFrom = chPan;
    ch->bySpeedFrom = bySpeed;
}

// Stops every other channel that uses the shared player (a fading or changing one too).
void StopOthersWith(const SNDCHNL* ch, uint16_t wPlayer) {
    // The CD and MIDI players exist once each, so two channels cannot play through them together.
    // Waves have an object for each channel and do not need this.
    for (SNDCHNL& other : g_SoundChannel)
        if (&other != ch && other.wState != SNDCHNL_IDLE && other.wPlayer == wPlayer) SoundStop(&other);
}

// The order's file as a resolved resource path.
int ResolveSoundPath(int32_t nSound, char* lpszPath) {
    const char* lpszName = GetResourceFileName(nSound);
    if (!lpszName || !*lpszName) return 0;
    return ResolveResourcePath(lpszPath, lpszName);
}

void UpdateChannel(SNDCHNL* ch) {
    switch (ch->wState) {
        case SNDCHNL_PLAYING:
            // A sound that has ended by itself is stopped like any other, which frees its player
            // and empties the current order.
            if (PlayerEnded(ch)) SoundStop(ch);
            else SoundChannelApplyFade(ch, 1);
            break;
        case SNDCHNL_CHANGE: {
            // orderPlaySound sets the delay to 1, so the change happens on the next update. Orders
            // given before that overwrite each other, and the last one counts.
            if (ch->nDelay > 0) --ch->nDelay;
            if (ch->nDelay != 0) break;
            const SNDCHNL_PLAYODR& p = ch->pending;
            const SNDCHNL_PLAYODR& c = ch->current;
            // The same looping sound ordered again keeps playing and only fades to the new values.
            // A sound that does not loop, a different one, or one preceded by a stop order starts
            // afresh.
            const int bContinue = ch->wForceRestart == 0 && ch->wPendingPlayer == ch->wPlayer && p.wKind == c.wKind &&
                                  p.nSound == c.nSound && p.wFlags == c.wFlags && (c.wFlags & SNDFLAG_LOOP);
            if (bContinue) {
                // The fade starts from what is heard now.
                SetFadeStart(ch, ch->byVolumeNow, ch->chPanNow, ch->bySpeedNow);
                ch->current = ch->pending;
            } else {
                SetFadeStart(ch, 0, 0, 100);
                // The stop must come before the two assignments below: it uses the old wPlayer to
                // find what to stop, and it clears current.
                SoundStop(ch);
                ch->wPlayer = ch->wPendingPlayer;
                ch->current = ch->pending;
                StartPlayer(ch);
            }
            SetFadeTargets(ch, ch->current);
            // Set after the stop, which leaves the channel idle; SoundChannelApplyFade ignores an
            // idle channel.
            ch->wState = SNDCHNL_PLAYING;
            ch->wForceRestart = 0;
            // Only the low 15 bits are the length, counted in updates. A length of 0 puts the
            // target values in force at once.
            ch->wFadeLength = ch->fade.wLength & 0x7FFF;
            ch->wFadeStep = 0;
            SoundChannelApplyFade(ch, 1);
            break;
        }
        case SNDCHNL_FADEOUT:
            // With a length of 2, the update that begins the fade applies step 0, the next one
            // step 1, and the third stops the sound. The call after the stop then does nothing, as
            // the channel is idle.
            if (ch->wFadeStep >= ch->wFadeLength) {
                DebugOutputWrite("SNDCHNL_PLAYODR:SoundStop\n");
                SoundStop(ch);
            }
            SoundChannelApplyFade(ch, 1);
            break;
        case SNDCHNL_STOPWAIT:
            if (ch->nDelay > 0) --ch->nDelay;
            if (ch->nDelay != 0) break;
            // The fade to silence starts from the values last applied, so stopping in the middle
            // of another fade makes no jump.
            SetFadeStart(ch, ch->byVolumeNow, ch->chPanNow, ch->bySpeedNow);
            ch->byVolumeTo = 0;
            ch->chPanTo = 0;
            ch->bySpeedTo = 100;
            ch->wState = SNDCHNL_FADEOUT;
            ch->wForceRestart = 0;
            ch->wFadeLength = ch->fade.wLength & 0x7FFF;
            ch->wFadeStep = 0;
            SoundChannelApplyFade(ch, 1);
            break;
        default: break;
    }
}

}  // namespace

SNDCHNL* GetSoundChannel(int n) { return n >= 0 && n < SNDCHNL_MAX ? &g_SoundChannel[n] : nullptr; }

// Sounds are numbered by their place in the cache array. Null means the cache does not exist or
// the number is beyond its end.
void* GetSoundEntry(uint32_t dwNumber) {
    if (!g_SoundCache || dwNumber >= g_dwSoundCacheCount) return nullptr;
    return &g_SoundCache[dwNumber];
}

// Prepared means that loading was tried, not that a wave is in memory: the entry of a sound to be
// streamed is prepared with a null lpWave.
int IsSoundPrepared(const void* lpEntry) {
    if (!lpEntry) return 0;
    std::lock_guard<std::mutex> lock(g_SoundCacheMutex);
    return static_cast<const SOUNDCACHE*>(lpEntry)->bPrepared;
}

// Notes an order for the channel and returns 0, or returns nonzero when sound is off and the order
// was only saved. A null order or kind SNDSET_NONE fades out and stops. SNDSET_STOP takes the path
// of a change instead and cuts the old sound without a fade-out.
int orderPlaySound(SNDCHNL* ch, const SNDCHNL_PLAYODR* lpOrder, const SNDCHNL_FADE* lpFade) {
    if (!ch) return 0;
    const int bStop = !lpOrder || lpOrder->wKind == SNDSET_NONE;
    if (g_bSoundOff) {
        // The order waits in the array for the sound to come back on.
        if (SNDCHNL_PLAYODR* row = OrderRow(ch))
            *row = (bStop || lpOrder->wKind == SNDSET_STOP) ? StopOrder() : *lpOrder;
        return g_bSoundOff;
    }
    ch->fade = lpFade ? *lpFade : SNDCHNL_FADE{};
    if (bStop) {
        ch->wState = SNDCHNL_STOPWAIT;
        ch->wPendingPlayer = SNDPLAYER_NONE;
        // Outlives a play order that follows before the next update, since the branch below leaves
        // it alone. That is how stop and play in a row restart even the same looping sound.
        ch->wForceRestart = 1;
        ch->pending = StopOrder();
    } else {
        ch->wPendingPlayer = PlayerOfKind(lpOrder->wKind);
        ch->wState = SNDCHNL_CHANGE;
        ch->pending = *lpOrder;
    }
    ch->nDelay = 1;
    DebugOutputWrite("orderPlaySound\n");
    return 0;
}

void SoundChannelUpdate() {
    // Without the sound device the channels stand still, and noted orders remain where they are.
    if (!g_lpDirectSound) return;
    for (SNDCHNL& ch : g_SoundChannel) UpdateChannel(&ch);
}

void SoundStop(SNDCHNL* ch) {
    // An idle channel has nothing to release, so repeated stops do no harm.
    if (!ch || ch->wState == SNDCHNL_IDLE) return;
    switch (ch->wPlayer) {
        case SNDPLAYER_CD:
            g_CDMci.PlayStop();
            g_bFrameCatchUp = 0;
            break;
        case SNDPLAYER_WAVE:
            if (ch->lpPlayer) {
                // lpPlayer is a void pointer that was stored as CWaveBase, so the cast goes back
                // through that type first. wInMemory then tells which of the two classes was
                // created, and the object is deleted as that class.
                if (ch->wInMemory) {
                    CWaveStatic* w = static_cast<CWaveStatic*>(static_cast<CWaveBase*>(ch->lpPlayer));
                    w->Stop();
                    delete w;
                } else {
                    CWaveStr* w = static_cast<CWaveStr*>(static_cast<CWaveBase*>(ch->lpPlayer));
                    w->Stop();
                    delete w;
                }
                ch->lpPlayer = nullptr;
            }
            g_bFrameCatchUp = 0;
            break;
        case SNDPLAYER_MIDI:
            // The shared MIDI player is closed but not deleted; like the CD player it does not
            // belong to the channel.
            g_MidiMci.Stop();
            g_MidiMci.Close();
            g_bFrameCatchUp = 0;
            break;
        default: break;
    }
    // Emptying the order keeps SaveSoundChannelOrders from recording a sound that is no longer
    // playing.
    ch->current.nSound = -1;
    ch->current.wKind = 0;
    ch->current.wFlags = 0;
    ch->wState = SNDCHNL_IDLE;
}

void SoundStopAllChannels() {
    for (SNDCHNL& ch : g_SoundChannel) SoundStop(&ch);
}

void StopAllSoundChannels() { SoundStopAllChannels(); }

void SoundRestartAllChannels() {
    for (SNDCHNL& ch : g_SoundChannel) SoundChannelStart(&ch);
}

void SaveSoundChannelOrders() {
    // While sound is off the array holds what the game ordered last.
    if (g_bSoundOff) return;
    for (SNDCHNL& ch : g_SoundChannel) {
        SNDCHNL_PLAYODR* row = OrderRow(&ch);
        if (!row) return;
        switch (ch.wState) {
            // A change not carried out yet is what the game asked for last, so the pending order
            // is saved rather than the one still heard.
            case SNDCHNL_CHANGE: *row = ch.pending.wKind == SNDSET_STOP ? StopOrder() : ch.pending; break;
            case SNDCHNL_STOPWAIT:
            case SNDCHNL_FADEOUT: *row = StopOrder(); break;
            // A playing channel saves its order; an idle one was emptied by SoundStop, and so
            // saves silence.
            default: *row = ch.current; break;
        }
    }
}

void LoadSoundChannelOrders() {
    for (SNDCHNL& ch : g_SoundChannel) {
        const SNDCHNL_PLAYODR* row = OrderRow(&ch);
        if (!row) return;
        ch.current = *row;
    }
}

void SoundChannelStart(SNDCHNL* ch) {
    if (!ch) return;
    const SNDCHNL_PLAYODR& o = ch->current;
    // Only looping sounds come back after sound is switched on; a single effect whose moment has
    // passed does not.
    if (o.wKind == SNDSET_NONE || (o.nSound == -1 && o.wKind != SNDSET_STOP) || !(o.wFlags & SNDFLAG_LOOP)) return;
    SetFadeStart(ch, 0, 0, 100);
    // ToggleSound comes here with each channel idle, so this changes nothing and current still
    // holds the loaded order.
    SoundStop(ch);
    // Only the three player kinds start anything.
    ch->wPlayer = PlayerOfKind(ch->current.wKind);
    StartPlayer(ch);
    ch->wState = SNDCHNL_PLAYING;
    ch->wForceRestart = 0;
    SetFadeTargets(ch, ch->current);
    // With no fade length the call below applies the order's volume, pan and speed directly,
    // whatever the start values are.
    ch->wFadeLength = 0;
    ch->wFadeStep = 0;
    SoundChannelApplyFade(ch, 1);
}

void SoundPlayCDDA(SNDCHNL* ch, const SNDCHNL_PLAYODR* lpOrder) {
    if (!g_lpDirectSound || !ch || !lpOrder || g_bSoundOff) return;
    StopOthersWith(ch, SNDPLAYER_CD);
    ch->lpPlayer = &g_CDMci;
    // Track n + 1 for a track index of 0..99 only.
    if (lpOrder->nSound < 0 || lpOrder->nSound > 99) return;
    char szDrive[4];
    const char* lpszDrive = nullptr;
    if (g_nCDDrive >= 0 && g_nCDDrive <= 25) {
        // Drive 3 gives "D:", which with its terminator fits the four characters.
        std::snprintf(szDrive, sizeof szDrive, "%c:", 'A' + g_nCDDrive);
        lpszDrive = szDrive;
    }
    if (g_CDMci.ReadDisc(lpszDrive)) {
        g_CDMci.PlayStart(lpOrder->nSound + 1, lpOrder->wFlags & SNDFLAG_LOOP);
        g_bFrameCatchUp = 0;
    }
}

void SoundPlayWaveMem(SNDCHNL* ch, const SNDCHNL_PLAYODR* lpOrder) {
    if (!g_lpDirectSound || !ch || !lpOrder || g_bSoundOff) return;
    if (lpOrder->nSound < 0) return;
    SOUNDCACHE* e = static_cast<SOUNDCACHE*>(GetSoundEntry(static_cast<uint32_t>(lpOrder->nSound)));
    if (!e) return;
    // Loads the wave now if the loader has not reached it. Afterwards lpWave may still be null,
    // for a large or unreadable file, and the sound is streamed below.
    if (!IsSoundPrepared(e)) {
        LOADREF ref{static_cast<uint32_t>(lpOrder->nSound), 2, 0};
        AsyncLoad_LoadWaveWait(&ref);
    }
    char szPath[260];
    if (!ResolveSoundPath(lpOrder->nSound, szPath)) return;
    const int bLoop = lpOrder->wFlags & SNDFLAG_LOOP;
    {
        // Held across PlayFrom, so that UnloadSound cannot take the cached wave away in the middle
        // of the call. The channel gets its own player object, and the cached wave stays with the
        // cache.
        std::lock_guard<std::mutex> lock(g_SoundCacheMutex);
        if (e->lpWave) {
            CWaveStatic* w = new CWaveStatic;
            w->PlayFrom(bLoop, e->lpWave);
            ch->lpPlayer = static_cast<CWaveBase*>(w);
            ch->wInMemory = 1;
            g_bFrameCatchUp = 0;
            return;
        }
    }
    // The stream belongs to the channel even when the file did not open, and SoundStop deletes it
    // later.
    CWaveStr* w = new CWaveStr;
    if (w->Open(szPath)) w->Play(bLoop);
    ch->lpPlayer = static_cast<CWaveBase*>(w);
    ch->wInMemory = 0;
    g_bFrameCatchUp = 0;
}

void SoundPlayMidiFile(SNDCHNL* ch, const SNDCHNL_PLAYODR* lpOrder) {
    if (!g_lpDirectSound || !ch || !lpOrder || g_bSoundOff) return;
    // Comes first because opening the shared player for this channel would otherwise pull it away
    // from a channel that still believes it is playing.
    StopOthersWith(ch, SNDPLAYER_MIDI);
    char szPath[260];
    if (!ResolveSoundPath(lpOrder->nSound, szPath)) return;
    ch->lpPlayer = &g_MidiMci;
    if (g_MidiMci.Open(szPath)) g_MidiMci.Play(lpOrder->wFlags & SNDFLAG_LOOP, GetSoundWindow());
    g_bFrameCatchUp = 0;
}

void SoundChannelApplyFade(SNDCHNL* ch, int nIncrement) {
    if (!ch || ch->wState == SNDCHNL_IDLE) return;
    const int s = ch->wFadeStep, L = ch->wFadeLength;
    // The linear value at step s: from 100 to 0 over 4 steps, step 1 gives 100 - 100 * 1 / 4 = 75.
    // Testing s >= L first also covers a length of 0, which would divide by zero below.
    auto at = [&](int from, int to) {
        if (s >= L) return to;
        if (s == 0) return from;
        return from + (to - from) * s / L;
    };
    SoundChannelSetVolume(ch, at(ch->byVolumeFrom, ch->byVolumeTo));
    SoundChannelSetPan(ch, at(ch->chPanFrom, ch->chPanTo));
    SoundChannelSetSpeed(ch, at(ch->bySpeedFrom, ch->bySpeedTo));
    const int next = s + nIncrement;
    // The step stops at the length, so a finished fade keeps applying its target on each update
    // and the 16-bit counter cannot wrap.
    ch->wFadeStep = static_cast<uint16_t>(next > L ? L : next);
}

void SoundChannelSetVolume(SNDCHNL* ch, int nVolume) {
    if (!ch) return;
    // Stores the value before any scaling, so that a later fade starts on the same scale as the
    // orders.
    ch->byVolumeNow = static_cast<uint8_t>(nVolume);
    switch (ch->wPlayer) {
        // The CD and the synthesizer are set through the system mixer, so the order's percentage
        // is taken of the volume found at start: 50 with a saved 80 sets 40. Waves have a volume
        // of their own and take the value as it is.
        case SNDPLAYER_CD: g_MixerCD.SetVolume(nVolume * g_MixerSaved[MIXERSAVE_CD].nVolume / 100); break;
        case SNDPLAYER_WAVE:
            if (ch->lpPlayer) static_cast<CWaveBase*>(ch->lpPlayer)->SetVolume(nVolume);
            break;
        case SNDPLAYER_MIDI: g_MixerSynth.SetVolume(nVolume * g_MixerSaved[MIXERSAVE_SYNTH].nVolume / 100); break;
        default: break;
    }
}

void SoundChannelSetPan(SNDCHNL* ch, int nPan) {
    if (!ch) return;
    ch->chPanNow = static_cast<int8_t>(nPan);
    switch (ch->wPlayer) {
        // Unlike the volume, the pan is passed on unscaled and replaces the line's balance.
        case SNDPLAYER_CD: g_MixerCD.SetBalance(nPan); break;
        case SNDPLAYER_WAVE:
            if (ch->lpPlayer) static_cast<CWaveBase*>(ch->lpPlayer)->SetPan(nPan);
            break;
        case SNDPLAYER_MIDI: g_MixerSynth.SetBalance(nPan); break;
        default: break;
    }
}

void SoundChannelSetSpeed(SNDCHNL* ch, int nSpeed) {
    if (!ch) return;
    // Recorded for each kind of player, but only a wave can change its speed.
    ch->bySpeedNow = static_cast<uint8_t>(nSpeed);
    if (ch->wPlayer == SNDPLAYER_WAVE && ch->lpPlayer) static_cast<CWaveBase*>(ch->lpPlayer)->SetFrequency(nSpeed);
}

void ToggleSound() {
    if (!g_lpDirectSound) return;
    if (!g_bSoundOff) {
        // The orders are saved first, because stopping clears them, and the flag is set last,
        // because saving does nothing once sound is off.
        SaveSoundChannelOrders();
        SoundStopAllChannels();
        g_bSoundOff = 1;
    } else {
        // Cleared before the restart: the three play functions return at once while sound is off.
        g_bSoundOff = 0;
        LoadSoundChannelOrders();
        SoundRestartAllChannels();
    }
    if (g_MediaHooks.lpfnUpdateMenus) g_MediaHooks.lpfnUpdateMenus();
}

int IsSoundOff() { return g_bSoundOff; }

// Fills one cache entry. It returns 1 when the entry was prepared already or the file was small
// enough to try, and 0 when it is too large, has no path or there is no device. A file that is too
// large is still marked prepared, so it is not tried again and is streamed.
int PreloadSound(uint32_t dwNumber) {
    if (!g_lpDirectSound) return 0;
    SOUNDCACHE* e = static_cast<SOUNDCACHE*>(GetSoundEntry(dwNumber));
    if (!e) return 0;
    char szPath[260];
    if (!ResolveSoundPath(static_cast<int32_t>(dwNumber), szPath)) return 0;
    if (IsSoundPrepared(e)) return 1;
    const uint32_t dwSize = MapFileSize(szPath);
    CWaveStatic* w = nullptr;
    int nResult = 0;
    // The file is read before the lock is taken, so the other thread does not wait for the disk.
    if (dwSize <= SOUND_PRELOAD_MAX) {
        w = new CWaveStatic;
        // A file that does not load is streamed when it plays.
        if (!w->Load(szPath)) {
            delete w;
            w = nullptr;
        }
        nResult = 1;
    }
    std::lock_guard<std::mutex> lock(g_SoundCacheMutex);
    // The other thread may have finished the same sound in the meantime. Its wave stays, as it may
    // be in use, and the copy loaded here is dropped.
    if (e->bPrepared) {
        delete w;
        return 1;
    }
    e->lpWave = w;
    e->bPrepared = 1;
    return nResult;
}

void UnloadSound(uint32_t dwNumber) {
    if (!g_lpDirectSound) return;
    SOUNDCACHE* e = static_cast<SOUNDCACHE*>(GetSoundEntry(dwNumber));
    if (!e) return;
    CWaveStatic* w;
    {
        std::lock_guard<std::mutex> lock(g_SoundCacheMutex);
        // The pointer is taken out under the lock and deleted after it, so nobody can find the
        // wave in the cache while it is being destroyed. Clearing bPrepared lets the sound be
        // loaded again.
        w = e->lpWave;
        e->lpWave = nullptr;
        e->bPrepared = 0;
    }
    delete w;
}

void UnloadAllSounds() {
    for (uint32_t i = 0; i < g_dwSoundCacheCount; ++i) UnloadSound(i);
}

const uint8_t* GetCursorSetting(int n) {
    PLAYDATA* p = GetPlayData();
    // The play data holds twelve rows, numbered 0 to 11.
    if (!p || n < 0 || n >= 12) return nullptr;
    return p->abyCursor[n];
}

const SNDCHNL_PLAYODR* GetSystemSoundSetting(int n) {
    PLAYDATA* p = GetPlayData();
    if (!p || n < 0 || n >= 12) return nullptr;
    return &p->aSystemSound[n];
}

void PlaySystemSound(int n) {
    const SNDCHNL_PLAYODR* row = GetSystemSoundSetting(n);
    if (!row) return;
    // A row without a sound is passed over, but an explicit stop needs no sound number and goes
    // through.
    if (row->wKind != SNDSET_STOP && (row->wKind == SNDSET_NONE || row->nSound == -1)) return;
    SNDCHNL* ch = GetSoundChannel(SNDCHNL_SYSTEM);
    // The stop order raises wForceRestart and the second order replaces the rest before an update
    // runs, so the same system sound starts from its beginning each time.
    orderPlaySound(ch, nullptr, nullptr);
    orderPlaySound(ch, row, nullptr);
}

int CreateSoundCache() {
    // Frees the old array first, so this can be called again when the list of file names has
    // changed.
    FreeSoundCache();
    const VBUFFER* lpNames = GetGameBlock(GF_BLOCK_COMM_FNAME);
    const uint32_t n = lpNames ? lpNames->dwCount : 0;
    // At least one entry is allocated, so that an empty list is not mistaken for a failure. The
    // zeroed entries are unprepared and hold no wave.
    g_SoundCache = static_cast<SOUNDCACHE*>(std::calloc(n ? n : 1, sizeof(SOUNDCACHE)));
    if (!g_SoundCache) return 0;
    g_dwSoundCacheCount = n;
    return 1;
}

void UnloadSoundCache() { UnloadAllSounds(); }

void FreeSoundCache() {
    UnloadAllSounds();
    // Without a device nothing was loaded; what is left goes with the array.
    for (uint32_t i = 0; i < g_dwSoundCacheCount && g_SoundCache; ++i) delete g_SoundCache[i].lpWave;
    std::free(g_SoundCache);
    g_SoundCache = nullptr;
    // With the count at 0 and the array null, GetSoundEntry refuses each number until a new cache
    // is made.
    g_dwSoundCacheCount = 0;
}

int CreateSoundOrderSave() {
    if (g_SoundOrderSave.lpBase) return 1;
    const uint32_t dwBytes = SNDCHNL_MAX * sizeof(SNDCHNL_PLAYODR);
    if (CreateBuffer(&g_SoundOrderSave, dwBytes, 0, sizeof(SNDCHNL_PLAYODR), dwBytes) == 0) return 0;
    std::memset(g_SoundOrderSave.lpBase, 0, dwBytes);
    // The rows count as filled from the start, since OrderRow reaches them by channel number and
    // nothing is ever appended.
    g_SoundOrderSave.dwUsed = dwBytes;
    g_SoundOrderSave.dwCount = SNDCHNL_MAX;
    return 1;
}

void FreeSoundOrderSave() { FreeBuffer(&g_SoundOrderSave); }

void ResetSoundChannelsForTest() {
    // The players are stopped before the records are overwritten; their wave objects could not be
    // reached afterwards.
    SoundStopAllChannels();
    for (SNDCHNL& ch : g_SoundChannel) {
        ch = SNDCHNL{};
        ch.current = StopOrder();
        ch.current.bySpeed = 100;
    }
    g_bSoundOff = 0;
}
