// Whole runs of the real program, headless, with the recording library preloaded.
#include "support/Capture.hpp"
#include "support/Session.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace testing_support;

// The shim logs a caption as two uppercase hex digits per byte of the title, so the expected line
// compares the title byte for byte whatever its encoding.
const char* const kCaptionHex = "E382B8E383A5E383BCE382AFE3839CE38383E382AFE382B9";

// Runs the program to a scripted quit and checks the whole start-up and shutdown sequence of
// calls, matching surfaces by the pointers the shim logs rather than by fixed values.
TEST(Session, StartUpRunAndShutdownMakeTheirCallsInOrder) {
    const Scratch scratch;
    const auto run = runSession(scratch, SessionOptions("wait:100 quit"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");

    const auto& log = run.log;
    // The shim ends each load line with "= " and the returned pointer, so the last word names the
    // icon's surface in the lock, key, icon and free lines below.
    const std::size_t iconLoad = findLine(log, "IMG_Load data/images/icon.bmp");
    ASSERT_LT(iconLoad, log.size());
    const std::string icon = lastWord(log[iconLoad]);
    const std::size_t backgroundLoad = findLine(log, "IMG_Load data/b.png");
    ASSERT_LT(backgroundLoad, log.size());
    const std::string background = lastWord(log[backgroundLoad]);

    const std::vector<std::string> expected{
        "SDL_Init 0x231",
        // Window managers read the icon when the window is mapped, so it goes first.
        "IMG_Load data/images/icon.bmp",
        "SDL_LockSurface " + icon,
        "SDL_SetColorKey " + icon + " 0x1000 15",
        "SDL_UnlockSurface " + icon,
        "SDL_WM_SetIcon " + icon + " (null)",
        "SDL_FreeSurface " + icon,
        "SDL_SetVideoMode 320 240 0 0x40000000",
        std::string("SDL_WM_SetCaption ") + kCaptionHex + " (empty)",
        "SDL_EnableUNICODE 1",
        "Mix_OpenAudio 44100 0x8010 2 4096",
        "IMG_Load data/b.png",
        "SDL_UpperBlit " + background + " (null) (null)",
        "SDL_Flip",
        "SDL_Flip",
        "event quit",
        "SDL_FreeSurface " + background,
        "Mix_CloseAudio",
        "SDL_Quit",
    };
    // Each step is searched from just past the previous match, so the steps must appear in this
    // order while other lines may fall between them; a position at or past the end of the log
    // means the step was not found after its predecessor.
    std::size_t at = 0;
    for (const auto& step : expected) {
        at = findLine(log, step, at);
        ASSERT_LT(at, log.size()) << "missing or out of order: " << step;
        ++at;
    }
    // The ordered search cannot see extra copies of a line, so these counts rule out a second
    // shutdown, a repeated blit or extra flips.
    EXPECT_EQ(countLines(log, "SDL_Quit"), 1U);
    EXPECT_EQ(countLines(log, "Mix_CloseAudio"), 1U);
    EXPECT_EQ(countLines(log, "SDL_UpperBlit"), 1U) << "the picture is blitted once";
    EXPECT_EQ(countLines(log, "SDL_Flip"), 2U) << "two flips before the first event";
    // Addresses are reused (the picture may take the icon's), and SDL_Quit frees SDL's own
    // surfaces.
    const std::vector<std::string> running(log.begin() + static_cast<long>(backgroundLoad),
                                           log.begin() +
                                               static_cast<long>(findLine(log, "SDL_Quit")));
    // The slice starts at the background's load, which comes after the icon's free, so only frees
    // made while the program runs are counted.
    EXPECT_EQ(countLines(running, "SDL_FreeSurface"), 1U) << "the picture, once";
}

// Two flips come before the first event and one after each of s and f, giving 4; the dropped
// events and quit add none.
TEST(Session, ScreenIsFlippedOnceAfterEveryEvent) {
    const Scratch scratch;
    const auto run =
        runSession(scratch, SessionOptions("key:s key:a motion key:f key:F4:0x1100 up:s quit"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only s and f are jukebox events (a, motion, Num Lock+Alt+F4 and the release are dropped).
    EXPECT_EQ(countLines(run.log, "SDL_Flip"), 4U);
}

TEST(Session, TerminationSignalsQuitLikeTheCloseButton) {
    // Each signal gets a fresh scratch directory and run. The script has no quit, so only the
    // signal, sent after 500 ms, ends the program.
    for (const int signal : {SIGTERM, SIGINT}) {
        const Scratch scratch;
        SessionOptions options("key:1 key:s");
        options.signal = signal;
        options.signalAfter = std::chrono::milliseconds(500);
        const auto run = runSession(scratch, options);
        EXPECT_EQ(run.exitCode, 0) << "signal " << signal << ": " << run.err;
        EXPECT_EQ(run.err, "");
        const std::string track = lastWord(run.log[findLine(run.log, "Mix_LoadMUS")]);
        const std::string picture = lastWord(run.log[findLine(run.log, "IMG_Load data/b.png")]);
        const std::size_t music = findLine(run.log, "Mix_FreeMusic " + track);
        // The picture's free is searched from the music's free onward, so this holds only when the
        // track is released before the background.
        EXPECT_LT(music, findLine(run.log, "SDL_FreeSurface " + picture, music));
        EXPECT_EQ(countLines(run.log, "Mix_CloseAudio"), 1U);
        EXPECT_EQ(countLines(run.log, "SDL_Quit"), 1U);
    }
}

TEST(Session, InitResultOtherThanMinusOneIsSuccess) {
    const Scratch scratch;
    // The shim makes SDL_Init return -2 after it really succeeded, so the run reaching a normal
    // shutdown shows that the program treats only -1 as failure.
    const auto run = runSession(scratch, SessionOptions("quit", {"SHIM_INIT_RESULT=-2"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(countLines(run.log, "SDL_Quit"), 1U);
    EXPECT_EQ(countLines(run.log, "Mix_CloseAudio"), 1U);
}

// One failing run: env adds environment entries, missing and corrupt name files under the scratch
// data to remove or damage, events is the shim's script, report is the exact standard error
// expected, and sdlQuits is 0 where SDL_Init itself failed and 1 otherwise.
struct FatalCase {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> missing;
    std::vector<std::string> corrupt;
    const char* events;
    const char* report;
    std::size_t sdlQuits;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const FatalCase& c, std::ostream* out) {
    *out << c.name;
}

class Fatal : public ::testing::TestWithParam<FatalCase> {};

// Every fatal case must exit 1 with nothing on standard output and the exact one-line report, and
// must never call Mix_CloseAudio, even when the audio device had been opened.
TEST_P(Fatal, ReportsOnceClosesSdlAndExitsOne) {
    const FatalCase& c = GetParam();
    const Scratch scratch;
    for (const auto& name : c.missing) {
        scratch.remove(name);
    }
    for (const auto& name : c.corrupt) {
        scratch.corrupt(name);
    }
    const auto run = runSession(scratch, SessionOptions(c.events, c.env));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(countLines(run.log, "SDL_Quit"), c.sdlQuits);
    EXPECT_EQ(countLines(run.log, "Mix_CloseAudio"), 0U);
}

const char* const kAllKeys = "key:1 key:2 key:f key:s wait:50 key:m key:m key:m key:m key:m key:m "
                             "key:b key:b key:b key:b key:b key:b wait:500 quit";

// The lambda makes each case's name its test name. NAME@N in SHIM_FAIL fails only the N-th call:
// SDL_Flip@3 is the first flip after an event, since start-up makes two, and SDL_Flip@1 the very
// first. EmptySdlError blanks SDL_GetError, which the program reports as "No SDL error".
// TrackMissing plays track 1 first, so the failure comes from a later load during the run.
INSTANTIATE_TEST_SUITE_P(
    Session, Fatal,
    ::testing::Values(
        FatalCase{"InitFails",
                  {"SHIM_FAIL=SDL_Init"},
                  {},
                  {},
                  "quit",
                  "jukebox: user error (SDL_Init\nSDL message: SDL_Init refused by the test)\n",
                  0},
        FatalCase{"NoVideoDevice",
                  {"SDL_VIDEODRIVER=bogus"},
                  {},
                  {},
                  "quit",
                  "jukebox: user error (SDL_Init\nSDL message: No available video device)\n",
                  0},
        FatalCase{"VideoModeFails",
                  {"SHIM_FAIL=SDL_SetVideoMode"},
                  {},
                  {},
                  "quit",
                  "jukebox: user error (SDL_SetVideoMode\nSDL message: SDL_SetVideoMode refused by "
                  "the test)\n",
                  1},
        FatalCase{
            "IconMissing",
            {},
            {"images/icon.bmp"},
            {},
            "quit",
            "jukebox: user error (IMG_Load\nSDL message: Couldn't open data/images/icon.bmp)\n",
            1},
        FatalCase{"AudioFails",
                  {"SHIM_FAIL=Mix_OpenAudio"},
                  {},
                  {},
                  "quit",
                  "jukebox: user error (Mix_OpenAudio\nSDL message: Mix_OpenAudio refused by the "
                  "test)\n",
                  1},
        FatalCase{"EmptySdlError",
                  {"SHIM_FAIL=Mix_OpenAudio", "SHIM_EMPTY_ERROR=1"},
                  {},
                  {},
                  "quit",
                  "jukebox: user error (Mix_OpenAudio\nSDL message: No SDL error)\n",
                  1},
        FatalCase{"BackgroundMissing",
                  {},
                  {"b.png"},
                  {},
                  "quit",
                  "jukebox: user error (IMG_Load\nSDL message: Couldn't open data/b.png)\n",
                  1},
        FatalCase{"ScreenMissing",
                  {"SHIM_FAIL=SDL_GetVideoSurface@2"},
                  {},
                  {},
                  "quit",
                  "jukebox: user error (SDL_GetVideoSurface\nSDL message: SDL_GetVideoSurface "
                  "refused by the test)\n",
                  1},
        FatalCase{"FlipFailsInTheLoop",
                  {"SHIM_FAIL=SDL_Flip@3"},
                  {},
                  {},
                  "key:s wait:100 quit",
                  "jukebox: user error (SDL_Flip\nSDL message: SDL_Flip refused by the test)\n",
                  1},
        FatalCase{"TrackMissing",
                  {},
                  {"bgm2.ogg"},
                  {},
                  "key:1 wait:200 key:2 wait:5000 quit",
                  "jukebox: user error (Mix_LoadMUS\nSDL message: Couldn't open 'data/bgm2.ogg')\n",
                  1},
        FatalCase{"EffectMissing",
                  {},
                  {"s0.wav"},
                  {},
                  "key:s wait:5000 quit",
                  "jukebox: user error (Mix_LoadWAV\nSDL message: Couldn't open data/s0.wav)\n",
                  1},
        FatalCase{"EffectCorrupt",
                  {},
                  {},
                  {"m0.wav", "m1.wav"},
                  "key:m wait:5000 quit",
                  "jukebox: user error (Mix_LoadWAV\nSDL message: Unrecognized sound file type)\n",
                  1},
        FatalCase{"IconCorrupt",
                  {},
                  {},
                  {"images/icon.bmp"},
                  "quit",
                  "jukebox: user error (IMG_Load\nSDL message: Unsupported image format)\n",
                  1},
        FatalCase{"BackgroundCorrupt",
                  {},
                  {},
                  {"b.png"},
                  "quit",
                  "jukebox: user error (IMG_Load\nSDL message: Unsupported image format)\n",
                  1},
        FatalCase{
            "TrackCorrupt",
            {},
            {},
            {"bgm1.ogg"},
            "key:2 key:1 wait:5000 quit",
            "jukebox: user error (Mix_LoadMUS\nSDL message: Not an Ogg Vorbis audio stream)\n",
            1},
        FatalCase{"NoAudioDevice",
                  {"SDL_AUDIODRIVER=bogus"},
                  {},
                  {},
                  "quit",
                  "jukebox: user error (Mix_OpenAudio\nSDL message: No SDL error)\n",
                  1},
        FatalCase{"FirstFlipFails",
                  {"SHIM_FAIL=SDL_Flip@1"},
                  {},
                  {},
                  "quit",
                  "jukebox: user error (SDL_Flip\nSDL message: SDL_Flip refused by the test)\n",
                  1}),
    [](const auto& param) { return std::string(param.param.name); });

/// The n-th space-separated word of a line.
std::string word(const std::string& line, std::size_t n) {
    // Reads words until it has read n + 1 of them; for n = 1 on "Mix_FreeChunk 0xabc PLAYING" it
    // gives the pointer.
    std::istringstream words(line);
    std::string w;
    for (std::size_t i = 0; i <= n && (words >> w); ++i) {
    }
    return w;
}

// Counts the effect chunks and tracks alive from the recorded loads and releases.
struct Lifetimes {
    // The largest number of chunks alive after any log line.
    std::size_t mostChunks = 0;
    std::size_t mostTracks = 0;
    // Chunks still alive when the log ends, that is, never freed.
    std::size_t chunksLeft = 0;
    std::size_t tracksLeft = 0;
    // Frees that the shim marked PLAYING, made while a channel was still playing that chunk.
    std::size_t releasedWhilePlaying = 0;
};

// Tracks live handles as sets of logged pointers; a freed address can be reused by a later load,
// which works because the free erases it before the new load inserts it again.
Lifetimes lifetimes(const std::vector<std::string>& log) {
    Lifetimes result;
    std::set<std::string> chunks;
    std::set<std::string> tracks;
    for (const auto& line : log) {
        if (line.ends_with("= (nil)")) {
            continue; // a failed load: nothing to free
        }
        if (line.starts_with("Mix_LoadWAV_RW")) {
            chunks.insert(lastWord(line));
        } else if (line.starts_with("Mix_FreeChunk")) {
            result.releasedWhilePlaying += line.ends_with("PLAYING") ? 1 : 0;
            // A free made while playing ends in " PLAYING", so the pointer is the second word, not
            // the last.
            chunks.erase(word(line, 1));
        } else if (line.starts_with("Mix_LoadMUS")) {
            tracks.insert(lastWord(line));
        } else if (line.starts_with("Mix_FreeMusic")) {
            tracks.erase(lastWord(line));
        }
        // The peaks are taken after every line, so a load that briefly overlaps the handle it
        // replaces is counted.
        result.mostChunks = std::max(result.mostChunks, chunks.size());
        result.mostTracks = std::max(result.mostTracks, tracks.size());
    }
    result.chunksLeft = chunks.size();
    result.tracksLeft = tracks.size();
    return result;
}

// A b press draws b0 or b1 at random, so a report naming either missing file is accepted.
TEST(Session, AMissingEffectIsReportedByTheFileThePressDrew) {
    const Scratch scratch;
    scratch.remove("b0.wav");
    scratch.remove("b1.wav");
    const auto run = runSession(scratch, SessionOptions("key:1 key:s key:b wait:5000 quit"));
    EXPECT_EQ(run.exitCode, 1);
    const std::string report =
        "jukebox: user error (Mix_LoadWAV\nSDL message: Couldn't open data/b";
    EXPECT_TRUE(run.err == report + "0.wav)\n" || run.err == report + "1.wav)\n") << run.err;
    EXPECT_EQ(countLines(run.log, "SDL_Quit"), 1U);
    EXPECT_EQ(countLines(run.log, "Mix_CloseAudio"), 0U);
}

// bgm2 is missing, so the key 2 press makes the run fail while the three effects just started are
// still sounding.
TEST(Session, AFailureStopsTheSoundingEffectsBeforeFreeingThem) {
    const Scratch scratch;
    scratch.remove("bgm2.ogg");
    // The effects last 0.3 s: all three still sound when 2 fails.
    const auto run =
        runSession(scratch, SessionOptions("key:1 key:m key:s key:b key:2 wait:5000 quit"));
    ASSERT_EQ(run.exitCode, 1) << run.err;
    const Lifetimes counts = lifetimes(run.log);
    EXPECT_EQ(countLines(run.log, "Mix_LoadWAV_RW"), 3U);
    // Zero means each chunk was freed only after no channel was playing it.
    EXPECT_EQ(counts.releasedWhilePlaying, 0U);
    EXPECT_EQ(counts.chunksLeft, 0U);
    EXPECT_EQ(counts.tracksLeft, 0U);
}

TEST(Session, HandlesStayBoundedOverHundredsOfPresses) {
    std::string events = "key:1 ";
    const char* keys[] = {"key:s", "key:m", "key:b", "key:s", "key:m"};
    // Cycles s, m, b, s, m over 300 presses; on presses 30, 90, 150, 210 and 270 (press % 60 ==
    // 30) a track switch replaces the pause, so the track changes five times.
    for (int press = 0; press < 300; ++press) {
        events += keys[press % 5];
        events += press % 60 == 30 ? " key:2 " : " wait:3 ";
    }
    events += "key:f key:1 wait:100 quit";
    const Scratch scratch;
    const auto run = runSession(scratch, SessionOptions(events));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Lifetimes counts = lifetimes(run.log);
    EXPECT_EQ(countLines(run.log, "Mix_LoadWAV_RW"), 300U);
    EXPECT_LE(counts.mostChunks, 9U) << "eight kept effects plus the one just loaded";
    EXPECT_LE(counts.mostTracks, 2U) << "one kept track plus the one just loaded";
    EXPECT_EQ(counts.releasedWhilePlaying, 0U);
    EXPECT_EQ(counts.chunksLeft, 0U);
    EXPECT_EQ(counts.tracksLeft, 0U);
}

// Every search below starts at the quit event, so loads and frees made during the run are not
// matched; effect is the first chunk free after quit.
TEST(Session, ShutdownReleasesTheMusicThenTheEffectsThenThePicture) {
    const Scratch scratch;
    const auto run = runSession(scratch, SessionOptions("key:1 key:s wait:100 quit"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto& log = run.log;
    const std::size_t quit = findLine(log, "event quit");
    const std::string track = lastWord(log[findLine(log, "Mix_LoadMUS")]);
    const std::size_t music = findLine(log, "Mix_FreeMusic " + track, quit);
    const std::size_t effect = findLine(log, "Mix_FreeChunk", quit);
    const std::size_t picture = findLine(
        log, "SDL_FreeSurface " + lastWord(log[findLine(log, "IMG_Load data/b.png")]), quit);
    const std::size_t audio = findLine(log, "Mix_CloseAudio", quit);
    EXPECT_LT(quit, music);
    EXPECT_LT(music, effect);
    EXPECT_LT(effect, picture);
    EXPECT_LT(picture, audio);
    EXPECT_LT(audio, findLine(log, "SDL_Quit", quit));
}

// 24 rounds of m, b and s: with two variants each, m and b should draw both files over 24 presses,
// while s has only s0.
TEST(Session, EffectVariantsAreDrawnAtRandomAndPlayedOnFreeChannels) {
    std::string events;
    for (int press = 0; press < 24; ++press) {
        events += "key:m wait:2 key:b wait:2 key:s wait:2 ";
    }
    events += "wait:100 quit";
    const Scratch scratch;
    const auto run = runSession(scratch, SessionOptions(events));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::size_t> opened;
    for (const auto& line : run.log) {
        // Opened files are counted by the path the shim logs for each stream, relative to the
        // program's directory.
        if (line.starts_with("SDL_RWFromFP data/")) {
            ++opened[word(line, 1)];
        }
    }
    EXPECT_GT(opened["data/m0.wav"], 0U);
    EXPECT_GT(opened["data/m1.wav"], 0U);
    EXPECT_GT(opened["data/b0.wav"], 0U);
    EXPECT_GT(opened["data/b1.wav"], 0U);
    EXPECT_EQ(opened["data/m0.wav"] + opened["data/m1.wav"], 24U);
    EXPECT_EQ(opened["data/b0.wav"] + opened["data/b1.wav"], 24U);
    EXPECT_EQ(opened["data/s0.wav"], 24U);
    // 24 rounds of three presses give 72 plays, each asked for on channel -1, the first free one.
    EXPECT_EQ(countLines(run.log, "Mix_PlayChannelTimed -1 "), 72U);
    for (const auto& line : run.log) {
        if (line.starts_with("Mix_PlayChannelTimed")) {
            // Loops 0 and ticks -1: each effect plays once, with no time limit.
            EXPECT_NE(line.find(" 0 -1 = "), std::string::npos) << line;
        }
    }
}

} // namespace
