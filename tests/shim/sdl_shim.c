/*
 * A preloaded library that sits between the program and SDL, SDL_image and SDL_mixer.
 * It writes one line per call of interest to $SHIM_LOG, fails the calls named in $SHIM_FAIL,
 * and feeds the events scripted in $SHIM_EVENTS to SDL_PollEvent.
 *
 * SHIM_FAIL      comma-separated NAME or NAME@N (fail the N-th call, default every call)
 * SHIM_INIT_RESULT  a value for SDL_Init to return after it really succeeded (e.g. -2)
 * SHIM_EMPTY_ERROR  when set, SDL_GetError returns ""
 * SHIM_EVENTS    space-separated: wait:MS, key:K[:MOD], up:K, motion, quit, probe
 *                (K is a single character or F4, KP1, KP2; MOD is a number, e.g. 0x100;
 *                probe tries from inside the process what a taken-over decoder would, and
 *                logs each outcome: a file written in $HOME and in /tmp, /bin/sh started,
 *                a TCP connection to 127.0.0.1:$SHIM_PROBE_PORT, data/b.png read)
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Casts the symbol to a pointer of the shim's own function type, so every call through it is
   checked against the declaration in the SDL headers. */
#define REAL(name) ((__typeof__(&name))real_symbol(#name))

/* Calls can come from more than one thread, so the lazy open and every line are written under this
   lock and lines never interleave. */
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static FILE* log_file;

/* RTLD_NEXT finds the definition in the next library after the shim, the real one; a missing
   symbol aborts at once rather than calling through null later. */
static void* real_symbol(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == NULL) {
        fprintf(stderr, "shim: no symbol %s\n", name);
        abort();
    }
    return symbol;
}

/* The log is opened on the first call; without SHIM_LOG lines go to /dev/null. Each line is
   flushed so the log is complete even when the process aborts. */
static void log_call(const char* format, ...) {
    pthread_mutex_lock(&log_lock);
    if (log_file == NULL) {
        const char* path = getenv("SHIM_LOG");
        log_file = fopen(path != NULL ? path : "/dev/null", "a");
    }
    if (log_file != NULL) {
        va_list args;
        va_start(args, format);
        vfprintf(log_file, format, args);
        va_end(args);
        fputc('\n', log_file);
        fflush(log_file);
    }
    pthread_mutex_unlock(&log_lock);
}

/* Counts the calls of `name` and says whether this one is to fail. */
static int should_fail(const char* name, int* calls) {
    /* Every call is counted before the list is read, so N in NAME@N counts from 1 over all calls,
       failed or not. */
    ++*calls;
    const char* list = getenv("SHIM_FAIL");
    if (list == NULL) {
        return 0;
    }
    size_t length = strlen(name);
    /* A match counts only when it starts the list or follows a comma and is followed by the end, a
       comma or '@', so SDL_Flip does not match a longer name containing it. The first such entry
       decides: "SDL_Flip@3" fails only when this is the third call. */
    for (const char* at = strstr(list, name); at != NULL; at = strstr(at + 1, name)) {
        int starts = at == list || at[-1] == ',';
        char next = at[length];
        if (!starts || (next != '\0' && next != ',' && next != '@')) {
            continue;
        }
        return next != '@' || atoi(at + length + 1) == *calls;
    }
    return 0;
}

/* Declares a call counter private to each function and its `fail` flag; it goes first in each
   function so that every call is counted. */
#define FAILS(name)                                                                                \
    static int name##_calls;                                                                       \
    int fail = should_fail(#name, &name##_calls)

int SDL_Init(Uint32 flags) {
    FAILS(SDL_Init);
    /* The call is logged before failing, so a refused call still appears in order. */
    log_call("SDL_Init 0x%x", flags);
    if (fail) {
        /* Setting the error before returning makes the program's SDL_GetError report the test's
           message. */
        SDL_SetError("SDL_Init refused by the test");
        return -1;
    }
    int result = REAL(SDL_Init)(flags);
    const char* forced = getenv("SHIM_INIT_RESULT");
    /* The forced result replaces only a real success; a real failure passes through unchanged. */
    return forced != NULL && result == 0 ? atoi(forced) : result;
}

void SDL_Quit(void) {
    log_call("SDL_Quit");
    REAL(SDL_Quit)();
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    FAILS(SDL_SetVideoMode);
    log_call("SDL_SetVideoMode %d %d %d 0x%x", width, height, bpp, flags);
    if (fail) {
        SDL_SetError("SDL_SetVideoMode refused by the test");
        return NULL;
    }
    return REAL(SDL_SetVideoMode)(width, height, bpp, flags);
}

SDL_Surface* SDL_GetVideoSurface(void) {
    /* This function logs only a refusal, so repeated successful calls add nothing to the log. */
    FAILS(SDL_GetVideoSurface);
    if (fail) {
        log_call("SDL_GetVideoSurface = (nil)");
        SDL_SetError("SDL_GetVideoSurface refused by the test");
        return NULL;
    }
    return REAL(SDL_GetVideoSurface)();
}

void SDL_WM_SetCaption(const char* title, const char* icon) {
    char hex[512] = "";
    /* At most 150 bytes become 300 hex digits, which fit the 512-byte buffer with its terminator. */
    for (size_t i = 0; title != NULL && title[i] != '\0' && i < 150; ++i) {
        snprintf(hex + strlen(hex), sizeof hex - strlen(hex), "%02X", (unsigned char)title[i]);
    }
    /* A null title or icon and an empty icon are written differently, so the log distinguishes
       them. */
    log_call("SDL_WM_SetCaption %s %s", title != NULL ? hex : "(null)",
             icon == NULL ? "(null)" : (*icon == '\0' ? "(empty)" : icon));
    REAL(SDL_WM_SetCaption)(title, icon);
}

SDL_Surface* IMG_Load(const char* path) {
    FAILS(IMG_Load);
    /* The line is written after the call so that it carries the returned surface pointer. */
    SDL_Surface* surface = fail ? NULL : REAL(IMG_Load)(path);
    if (fail) {
        SDL_SetError("IMG_Load refused by the test");
    }
    log_call("IMG_Load %s = %p", path, (void*)surface);
    return surface;
}

int SDL_LockSurface(SDL_Surface* surface) {
    log_call("SDL_LockSurface %p", (void*)surface);
    return REAL(SDL_LockSurface)(surface);
}

void SDL_UnlockSurface(SDL_Surface* surface) {
    log_call("SDL_UnlockSurface %p", (void*)surface);
    REAL(SDL_UnlockSurface)(surface);
}

int SDL_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key) {
    log_call("SDL_SetColorKey %p 0x%x %u", (void*)surface, flag, key);
    return REAL(SDL_SetColorKey)(surface, flag, key);
}

void SDL_WM_SetIcon(SDL_Surface* icon, Uint8* mask) {
    log_call("SDL_WM_SetIcon %p %s", (void*)icon, mask == NULL ? "(null)" : "mask");
    REAL(SDL_WM_SetIcon)(icon, mask);
}

void SDL_FreeSurface(SDL_Surface* surface) {
    log_call("SDL_FreeSurface %p", (void*)surface);
    REAL(SDL_FreeSurface)(surface);
}

int SDL_EnableUNICODE(int enable) {
    log_call("SDL_EnableUNICODE %d", enable);
    return REAL(SDL_EnableUNICODE)(enable);
}

int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
    log_call("SDL_UpperBlit %p %s %s", (void*)src, srcrect == NULL ? "(null)" : "rect",
             dstrect == NULL ? "(null)" : "rect");
    return REAL(SDL_UpperBlit)(src, srcrect, dst, dstrect);
}

int SDL_Flip(SDL_Surface* screen) {
    FAILS(SDL_Flip);
    log_call("SDL_Flip");
    if (fail) {
        SDL_SetError("SDL_Flip refused by the test");
        return -1;
    }
    return REAL(SDL_Flip)(screen);
}

char* SDL_GetError(void) {
    static char empty[] = "";
    /* With SHIM_EMPTY_ERROR set every error reads as empty, including ones the shim sets itself. */
    return getenv("SHIM_EMPTY_ERROR") != NULL ? empty : REAL(SDL_GetError)();
}

int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize) {
    FAILS(Mix_OpenAudio);
    log_call("Mix_OpenAudio %d 0x%x %d %d", frequency, format, channels, chunksize);
    if (fail) {
        SDL_SetError("Mix_OpenAudio refused by the test");
        return -1;
    }
    return REAL(Mix_OpenAudio)(frequency, format, channels, chunksize);
}

void Mix_CloseAudio(void) {
    log_call("Mix_CloseAudio");
    REAL(Mix_CloseAudio)();
}

Mix_Music* Mix_LoadMUS(const char* path) {
    Mix_Music* music = REAL(Mix_LoadMUS)(path);
    log_call("Mix_LoadMUS %s = %p", path, (void*)music);
    return music;
}

SDL_RWops* SDL_RWFromFile(const char* path, const char* mode) {
    SDL_RWops* stream = REAL(SDL_RWFromFile)(path, mode);
    log_call("SDL_RWFromFile %s %s = %p", path, mode, (void*)stream);
    return stream;
}

/* Logged with the stream's file as the program named it, relative to the current directory. */
SDL_RWops* SDL_RWFromFP(FILE* file, int autoclose) {
    /* The real stream is made first; the file's name only decorates the log line. */
    SDL_RWops* stream = REAL(SDL_RWFromFP)(file, autoclose);
    char link[32], path[4096] = "", cwd[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(file));
    /* readlink does not add a terminator, so one byte is kept free for it, and a failed lookup
       leaves the path empty. */
    const ssize_t length = readlink(link, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    const char* named = path;
    /* The directory is stripped only when a '/' follows it: with cwd /x/run, /x/run/data/m0.wav
       becomes data/m0.wav, but /x/runner/a stays whole. */
    if (getcwd(cwd, sizeof cwd) != NULL && strncmp(path, cwd, strlen(cwd)) == 0 &&
        path[strlen(cwd)] == '/') {
        named = path + strlen(cwd) + 1;
    }
    log_call("SDL_RWFromFP %s = %p", named, (void*)stream);
    return stream;
}

Mix_Chunk* Mix_LoadWAV_RW(SDL_RWops* src, int freesrc) {
    Mix_Chunk* chunk = REAL(Mix_LoadWAV_RW)(src, freesrc);
    log_call("Mix_LoadWAV_RW %p %d = %p", (void*)src, freesrc, (void*)chunk);
    return chunk;
}

int Mix_PlayMusic(Mix_Music* music, int loops) {
    log_call("Mix_PlayMusic %p %d", (void*)music, loops);
    return REAL(Mix_PlayMusic)(music, loops);
}

int Mix_FadeOutMusic(int ms) {
    log_call("Mix_FadeOutMusic %d", ms);
    return REAL(Mix_FadeOutMusic)(ms);
}

void Mix_FreeMusic(Mix_Music* music) {
    log_call("Mix_FreeMusic %p", (void*)music);
    REAL(Mix_FreeMusic)(music);
}

int Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
    /* The line is written after the call so that it records the channel chosen, or -1. */
    int used = REAL(Mix_PlayChannelTimed)(channel, chunk, loops, ticks);
    log_call("Mix_PlayChannelTimed %d %p %d %d = %d", channel, (void*)chunk, loops, ticks, used);
    return used;
}

void Mix_FreeChunk(Mix_Chunk* chunk) {
    /* Says whether a channel is still playing the chunk at the moment it is released. */
    int playing = 0;
    /* Asking for -1 channels returns the current count without changing it; the check runs before
       the real free, while the chunk is still valid. */
    int channels = Mix_AllocateChannels(-1);
    for (int i = 0; i < channels; ++i) {
        playing |= Mix_Playing(i) && Mix_GetChunk(i) == chunk;
    }
    log_call("Mix_FreeChunk %p%s", (void*)chunk, playing ? " PLAYING" : "");
    REAL(Mix_FreeChunk)(chunk);
}

/* Scripted input. */

static double now_ms(void) {
    struct timespec now;
    /* The monotonic clock keeps scripted waits unaffected by changes to the wall clock. */
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

/* Only a prefix is compared, so "F4:0x1100" gives F4 and the modifier is left to the caller; any
   other name uses its first character as the key code, as "s" gives 's'. */
static SDLKey key_named(const char* name) {
    if (strncmp(name, "F4", 2) == 0) {
        return SDLK_F4;
    }
    if (strncmp(name, "KP1", 3) == 0) {
        return SDLK_KP1;
    }
    if (strncmp(name, "KP2", 3) == 0) {
        return SDLK_KP2;
    }
    return (SDLKey)(unsigned char)name[0];
}

static void log_outcome(const char* what, int error) {
    log_call("probe %s: %s", what, error == 0 ? "done" : strerror(error));
}

static void probe_write(const char* what, const char* directory) {
    char path[4096];
    snprintf(path, sizeof path, "%s/jukebox-probe-%d", directory != NULL ? directory : "",
             (int)getpid());
    /* O_EXCL with the process id in the name never reuses an existing file; a file that was made
       is closed and removed at once. */
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    log_outcome(what, fd < 0 ? errno : 0);
    if (fd >= 0) {
        close(fd);
        unlink(path);
    }
}

static void probe(void) {
    probe_write("write in $HOME", getenv("HOME"));
    probe_write("write in /tmp", "/tmp");

    extern char** environ;
    char* argv[] = {"sh", "-c", "exit 0", NULL};
    pid_t child;
    /* A shell that starts but exits non-zero is reported as ECHILD. */
    int error = posix_spawn(&child, "/bin/sh", NULL, NULL, argv, environ);
    int status = 0;
    if (error == 0 && waitpid(child, &status, 0) == child && status != 0) {
        error = ECHILD;
    }
    log_outcome("run /bin/sh", error);

    const char* port = getenv("SHIM_PROBE_PORT");
    /* Without SHIM_PROBE_PORT the port is 0. */
    struct sockaddr_in address = {.sin_family = AF_INET,
                                  .sin_port = htons((uint16_t)atoi(port != NULL ? port : "0")),
                                  .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    error = sock < 0 || connect(sock, (struct sockaddr*)&address, sizeof address) != 0 ? errno : 0;
    log_outcome("connect to 127.0.0.1", error);
    if (sock >= 0) {
        close(sock);
    }

    int fd = open("data/b.png", O_RDONLY | O_CLOEXEC);
    char byte;
    /* A read that does not return exactly one byte is reported as EIO. */
    log_outcome("read data/b.png", fd < 0 ? errno : read(fd, &byte, 1) == 1 ? 0 : EIO);
    if (fd >= 0) {
        close(fd);
    }
}

/* Fills `event` from the next due item of the script; 0 when none is due. */
static int scripted_event(SDL_Event* event) {
    /* The position in the script and the time the next item is due persist across polls; both are
       set on the first poll. */
    static const char* cursor;
    static double due;
    if (cursor == NULL) {
        cursor = getenv("SHIM_EVENTS");
        if (cursor == NULL) {
            cursor = "";
        }
        due = now_ms();
    }
    for (;;) {
        while (*cursor == ' ') {
            ++cursor;
        }
        if (*cursor == '\0') {
            return 0;
        }
        const char* item = cursor;
        const char* end = strchr(item, ' ');
        /* A wait only moves the due time forward and consumes nothing from the event queue, so
           several waits add up. */
        if (strncmp(item, "wait:", 5) == 0) {
            due += atof(item + 5);
            cursor = end != NULL ? end : item + strlen(item);
            continue;
        }
        double now = now_ms();
        if (now < due) {
            return 0;
        }
        /* Due is reset to the moment the event is delivered, so in "key:s wait:100 quit" quit
           comes at least 100 ms after s was handed out, not 100 ms after the start. */
        due = now;
        cursor = end != NULL ? end : item + strlen(item);
        memset(event, 0, sizeof *event);
        /* A probe runs its checks and yields no event; the loop goes on to the next item. */
        if (strncmp(item, "probe", 5) == 0) {
            log_call("event probe");
            probe();
            continue;
        }
        if (strncmp(item, "quit", 4) == 0) {
            event->type = SDL_QUIT;
        } else if (strncmp(item, "motion", 6) == 0) {
            event->type = SDL_MOUSEMOTION;
        } else if (strncmp(item, "key:", 4) == 0 || strncmp(item, "up:", 3) == 0) {
            int down = item[0] == 'k';
            const char* name = item + (down ? 4 : 3);
            const char* mod = strchr(name, ':');
            event->type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event->key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event->key.keysym.sym = key_named(name);
            /* The modifier is taken only when its ':' lies inside this item, so a plain key does
               not take the next item's modifier. */
            if (mod != NULL && (end == NULL || mod < end)) {
                event->key.keysym.mod = (SDLMod)strtol(mod + 1, NULL, 0);
            }
        } else {
            /* An unknown item is skipped without an event. */
            continue;
        }
        /* cursor - item is the item's length, so the line repeats the item as written, modifier
           included. */
        log_call("event %.*s", (int)(cursor - item), item);
        return 1;
    }
}

int SDL_PollEvent(SDL_Event* event) {
    /* A scripted event due now comes first; the real queue is polled only when none is due. */
    if (event != NULL && scripted_event(event)) {
        return 1;
    }
    return REAL(SDL_PollEvent)(event);
}
