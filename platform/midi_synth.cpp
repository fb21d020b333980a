/*
 * Plays one MIDI sequence at a time through FluidSynth as a source for the sound mix. Under
 * g_Mutex, callers put commands into a lock-free ring; the render pass takes them first, then
 * sends due events to the synthesizer and adds its output to the mix. A sequence passes to the
 * render pass with the open command and normally returns through a second ring to be deleted on
 * the callers' side. The end of a play travels through one atomic word to the timer thread, which
 * posts it to the window. MidiSynthLoad must succeed before a sequence can be opened or played.
 */
#include "platform/midi_synth.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/message_queue.h"
#include "platform/periodic_timer.h"
#include "platform/sound_device.h"

namespace {

// Debian's General MIDI SoundFonts, best first.
const char* const kDefaultFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                     "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3"};

enum { CMD_OPEN = 1, CMD_PLAY = 2, CMD_STOP = 3, CMD_CLOSE = 4 };
// CMD_OPEN alone sets lpSequence, which carries ownership with it; CMD_PLAY alone uses hNotify.
struct Command {
    int nType;
    MIDISEQUENCE* lpSequence;
    uint32_t dwDevice;
    WindowId hNotify;
};

// A queue of one writer and one reader.
template <typename T, size_t N>
struct Ring {
    // head and tail keep counting up; only the slot index is taken modulo N. All N slots are
    // usable: with N 64, head 6 and tail 70 the ring is full, and another write would hit slot 6.
    T items[N];
    std::atomic<size_t> head{0}, tail{0};
    bool Push(const T& v) {
        const size_t t = tail.load(std::memory_order_relaxed);
        if (t - head.load(std::memory_order_acquire) == N) return false;
        items[t % N] = v;
        // Release order publishes the item together with the new tail, so a reader that sees the
        // tail also sees the item.
        tail.store(t + 1, std::memory_order_release);
        return true;
    }
    bool Pop(T* v) {
        const size_t h = head.load(std::memory_order_relaxed);
        if (h == tail.load(std::memory_order_acquire)) return false;
        *v = items[h % N];
        head.store(h + 1, std::memory_order_release);
        return true;
    }
};

std::mutex g_Mutex;  // the callers' side
std::vector<std::string> g_Fonts(std::begin(kDefaultFonts), std::end(kDefaultFonts));
// Set at the first attempt, so a failed load is not repeated until fonts are set again or the
// synthesizer is released.
int g_bLoadTried = 0;
int g_bNoFontLogged = 0;
fluid_settings_t* g_lpSettings = nullptr;
fluid_synth_t* g_lpSynth = nullptr;
uint32_t g_dwRate = 44100;
uint32_t g_dwNextDevice = 1;
Ring<Command, 64> g_Commands;
Ring<MIDISEQUENCE*, 64> g_Retired;
std::vector<MIDISEQUENCE*> g_Unretired;  // could not be queued back; freed at release
std::atomic<uint64_t> g_qwEnded{0};  // window << 32 | device of a play that reached its end
std::atomic<MidiRecorder> g_lpfnRecorder{nullptr};
std::atomic<void*> g_lpRecorderContext{nullptr};

// The render pass's own state.
struct Player {
    MIDISEQUENCE* lpSequence = nullptr;
    uint32_t dwDevice = 0;
    WindowId hNotify = 0;
    int bPlaying = 0;
    size_t next = 0;
    uint64_t qwFrame = 0;
    uint64_t qwEndFrame = 0;
    uint32_t dwTail = 0;  // frames still rendered after a stop, for the release of notes
} g_Player;

// Hands a sequence back so that the render pass does not run delete itself; FreeRetiredLocked
// deletes it during a later call.
void Retire(MIDISEQUENCE* s) {
    if (s && !g_Retired.Push(s)) {
        // Never reached with the queue's size; the sequence then lives until the release.
        g_Unretired.push_back(s);
    }
}

void Silence() {
    if (!g_lpSynth) return;
    fluid_synth_all_sounds_off(g_lpSynth, -1);
    // Resets the controllers, so a held pedal does not carry over into the next play.
    for (int ch = 0; ch < 16; ++ch) fluid_synth_cc(g_lpSynth, ch, 121, 0);
}

void Dispatch(const MIDISEQUENCE& s, const MIDIEVENT& e, uint64_t qwFrame) {
    // A recorder gets the events in place of the synthesizer. RenderSynth still counts frames, so
    // a play ends and notifies as usual.
    if (MidiRecorder r = g_lpfnRecorder.load(std::memory_order_acquire)) {
        r(g_lpRecorderContext.load(std::memory_order_acquire), qwFrame, e);
        return;
    }
    const int ch = e.byStatus & 0x0F;
    switch (e.byStatus & 0xF0) {
        case 0x80: fluid_synth_noteoff(g_lpSynth, ch, e.byData1); break;
        case 0x90:
            // A note-on with velocity 0 means note-off in MIDI.
            if (e.byData2) fluid_synth_noteon(g_lpSynth, ch, e.byData1, e.byData2);
            else fluid_synth_noteoff(g_lpSynth, ch, e.byData1);
            break;
        case 0xA0: fluid_synth_key_pressure(g_lpSynth, ch, e.byData1, e.byData2); break;
        case 0xB0: fluid_synth_cc(g_lpSynth, ch, e.byData1, e.byData2); break;
        case 0xC0: fluid_synth_program_change(g_lpSynth, ch, e.byData1); break;
        case 0xD0: fluid_synth_channel_pressure(g_lpSynth, ch, e.byData1); break;
        // The first data byte holds the low seven bits: 0 and 64 give 8192, the centre.
        case 0xE0: fluid_synth_pitch_bend(g_lpSynth, ch, e.byData1 | e.byData2 << 7); break;
        case 0xF0:
            // Summed in 64 bits, so the check cannot wrap. The stored body has neither F0 nor F7,
            // the form FluidSynth expects.
            if (static_cast<uint64_t>(e.dwSysexOffset) + e.dwSysexLength <= s.sysex.size())
                fluid_synth_sysex(g_lpSynth, reinterpret_cast<const char*>(s.sysex.data()) + e.dwSysexOffset,
                                  static_cast<int>(e.dwSysexLength), nullptr, nullptr, nullptr, 0);
            break;
        default: break;
    }
}

// Runs at the start of a render pass. Play, stop and close act only when their device number is
// the one now held, so late commands for a replaced sequence do nothing.
void TakeCommands() {
    Player& p = g_Player;
    Command c{};
    while (g_Commands.Pop(&c)) {
        switch (c.nType) {
            case CMD_OPEN:
                // A new file starts on a synthesizer in its initial state.
                if (g_lpSynth) fluid_synth_system_reset(g_lpSynth);
                // The replaced sequence may be in the middle of a play, which then ends without a
                // notification.
                Retire(p.lpSequence);
                p.lpSequence = c.lpSequence;
                p.dwDevice = c.dwDevice;
                p.bPlaying = 0;
                break;
            case CMD_PLAY:
                if (c.dwDevice != p.dwDevice || !p.lpSequence) break;
                p.bPlaying = 1;
                p.hNotify = c.hNotify;
                p.next = 0;
                p.qwFrame = 0;
                // 1500 ms at 44100 Hz gives 66150 frames.
                p.qwEndFrame = static_cast<uint64_t>(p.lpSequence->dwLengthMs) * g_dwRate / 1000;
                break;
            case CMD_STOP:
            case CMD_CLOSE:
                if (c.dwDevice != p.dwDevice) break;
                if (p.bPlaying) p.dwTail = g_dwRate;
                p.bPlaying = 0;
                Silence();
                // Stop keeps the sequence, so a later play can start it again from the beginning.
                if (c.nType == CMD_CLOSE) {
                    Retire(p.lpSequence);
                    p.lpSequence = nullptr;
                    p.dwDevice = 0;
                }
                break;
            default: break;
        }
    }
}

// The synthesizer's part of a render pass, in blocks of at most 64 frames: events fall on the start
// of the block that holds their time.
void RenderSynth(void*, float* lpMix, uint32_t dwFrames) {
    TakeCommands();
    Player& p = g_Player;
    float left[64], right[64];
    for (uint32_t at = 0; at < dwFrames;) {
        const uint32_t n = dwFrames - at < 64 ? dwFrames - at : 64;
        if (p.bPlaying) {
            const MIDISEQUENCE& s = *p.lpSequence;
            while (p.next < s.events.size()) {
                const MIDIEVENT& e = s.events[p.next];
                const uint64_t qwAt = static_cast<uint64_t>(static_cast<unsigned __int128>(e.qwTimeUs) * g_dwRate / 1000000u);
                // Whatever is due before the end of this block goes out now: at 44100 Hz an event
                // at 10000 microseconds is frame 441, sent at the start of a block covering 384 to
                // 447.
                if (qwAt >= p.qwFrame + n) break;
                Dispatch(s, e, p.qwFrame);
                ++p.next;
            }
        }
        if ((p.bPlaying || p.dwTail) && !g_lpfnRecorder.load(std::memory_order_relaxed)) {
            fluid_synth_write_float(g_lpSynth, static_cast<int>(n), left, 0, 1, right, 0, 1);
            for (uint32_t i = 0; i < n; ++i) {
                // Scales FluidSynth's nominal range of -1 to 1 to 16-bit sample units, and adds,
                // so other sound in the mix stays.
                lpMix[2 * (at + i)] += left[i] * 32768.0f;
                lpMix[2 * (at + i) + 1] += right[i] * 32768.0f;
            }
        }
        if (!p.bPlaying && p.dwTail) p.dwTail = p.dwTail > n ? p.dwTail - n : 0;
        p.qwFrame += n;
        at += n;
        // Both tests are needed: the length is cut to whole milliseconds, so an event can lie
        // after qwEndFrame.
        if (p.bPlaying && p.qwFrame >= p.qwEndFrame && p.next >= p.lpSequence->events.size()) {
            p.bPlaying = 0;
            p.dwTail = g_dwRate;
            g_qwEnded.store(static_cast<uint64_t>(p.hNotify) << 32 | p.dwDevice, std::memory_order_release);
        }
    }
}

// On the timer thread: the end of a play goes to its window.
void PostEnded(void*) {
    // The exchange takes the record and clears it in one step, so an end is posted once.
    const uint64_t v = g_qwEnded.exchange(0, std::memory_order_acq_rel);
    if (v) PostWindowMessage(static_cast<WindowId>(v >> 32), MM_MCINOTIFY, 1, static_cast<int64_t>(v & 0xFFFFFFFFu));
}

void FreeRetiredLocked() {
    MIDISEQUENCE* s = nullptr;
    while (g_Retired.Pop(&s)) delete s;
}

int FileExists(const std::string& path) {
    // stat follows symbolic links, so a link to a font file counts; a directory does not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int MidiSynthLoad() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_lpSynth) return 1;
    if (g_bLoadTried) return 0;
    g_bLoadTried = 1;
    std::string font;
    for (const std::string& f : g_Fonts)
        if (FileExists(f)) {
            font = f;
            break;
        }
    if (font.empty()) {
        if (!g_bNoFontLogged) DebugOutputWrite("MIDI: no General MIDI SoundFont is installed; MIDI music is silent\n");
        g_bNoFontLogged = 1;
        return 0;
    }
    g_dwRate = SoundDeviceFormat().nSamplesPerSec;
    g_lpSettings = new_fluid_settings();
    if (!g_lpSettings) return 0;
    fluid_settings_setnum(g_lpSettings, "synth.sample-rate", g_dwRate);
    // Switches off FluidSynth's own API locking; once the source is installed, the synthesizer
    // calls come from the render pass until MidiSynthRelease removes it.
    fluid_settings_setint(g_lpSettings, "synth.threadsafe-api", 0);
    g_lpSynth = new_fluid_synth(g_lpSettings);
    if (!g_lpSynth || fluid_synth_sfload(g_lpSynth, font.c_str(), 1) == FLUID_FAILED) {
        if (g_lpSynth) delete_fluid_synth(g_lpSynth);
        delete_fluid_settings(g_lpSettings);
        g_lpSynth = nullptr;
        g_lpSettings = nullptr;
        DebugOutputWrite("MIDI: the SoundFont could not be loaded; MIDI music is silent\n");
        return 0;
    }
    // Reset before the source is installed, because from then on the player belongs to the render
    // pass.
    g_Player = Player{};
    PeriodicTimerPoll(PostEnded, nullptr);
    SoundSetSynthSource(RenderSynth, nullptr);
    return 1;
}

// Takes ownership of lpSequence in every case and deletes it on failure. A nonzero result means
// the open is queued; the render pass takes it up later.
uint32_t MidiSynthOpen(MIDISEQUENCE* lpSequence) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    FreeRetiredLocked();
    if (!g_lpSynth || !lpSequence) {
        delete lpSequence;
        return 0;
    }
    const uint32_t dwDevice = g_dwNextDevice++;
    if (!g_Commands.Push(Command{CMD_OPEN, lpSequence, dwDevice, 0})) {
        delete lpSequence;
        return 0;
    }
    return dwDevice;
}

int MidiSynthPlay(uint32_t dwDevice, WindowId hNotify) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    FreeRetiredLocked();
    // 1 means the command was queued, not that the device is still open.
    return g_lpSynth && g_Commands.Push(Command{CMD_PLAY, nullptr, dwDevice, hNotify});
}

int MidiSynthStop(uint32_t dwDevice) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!g_lpSynth) return 0;
    // A play that ends now posts nothing.
    const uint64_t v = g_qwEnded.load(std::memory_order_acquire);
    if ((v & 0xFFFFFFFFu) == dwDevice) {
        uint64_t expected = v;
        // Clears only the record just read; if PostEnded has taken it or another end has replaced
        // it, nothing changes.
        g_qwEnded.compare_exchange_strong(expected, 0);
    }
    return g_Commands.Push(Command{CMD_STOP, nullptr, dwDevice, 0});
}

void MidiSynthClose(uint32_t dwDevice) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    FreeRetiredLocked();
    if (g_lpSynth) g_Commands.Push(Command{CMD_CLOSE, nullptr, dwDevice, 0});
}

void MidiSynthRelease() {
    // The source and the poll are removed before anything is freed, since their callbacks use the
    // state torn down below.
    SoundSetSynthSource(nullptr, nullptr);
    PeriodicTimerPoll(nullptr, nullptr);
    std::lock_guard<std::mutex> lock(g_Mutex);
    // No render pass runs any more: what it held is freed here.
    Command c{};
    while (g_Commands.Pop(&c)) delete c.lpSequence;
    FreeRetiredLocked();
    delete g_Player.lpSequence;
    g_Player = Player{};
    for (MIDISEQUENCE* s : g_Unretired) delete s;
    g_Unretired.clear();
    if (g_lpSynth) delete_fluid_synth(g_lpSynth);
    if (g_lpSettings) delete_fluid_settings(g_lpSettings);
    g_lpSynth = nullptr;
    g_lpSettings = nullptr;
    g_bLoadTried = 0;
    g_qwEnded.store(0);
}

// A font already loaded stays in use; the new list counts at the next load after MidiSynthRelease.
// The paths are copied, and an empty list leaves no font to load.
void MidiSynthSetSoundFonts(const char* const* lplpszPaths, int nCount) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!lplpszPaths) g_Fonts.assign(std::begin(kDefaultFonts), std::end(kDefaultFonts));
    else g_Fonts.assign(lplpszPaths, lplpszPaths + nCount);
    g_bLoadTried = 0;
}

void MidiSynthSetRecorder(MidiRecorder lpfnRecorder, void* lpContext) {
    // Stored before the function: Dispatch loads the function first, so on seeing a new recorder
    // it also sees its context.
    g_lpRecorderContext.store(lpContext, std::memory_order_release);
    g_lpfnRecorder.store(lpfnRecorder, std::memory_order_release);
}
