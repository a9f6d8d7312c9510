#pragma once
// What every backend provides. The engine's layers are written against this file alone; each
// backend (sdl/: the desktop window and headless runs, web/: the browser) implements all of it,
// and the build links exactly one. A new backend starts from a copy of this list.
//
// Two halves:
//  - the system, below the engine: clocks, threads, memory, files, processes, the script's wait. Free
//    functions here, implemented in <backend>/system.cpp and linked into the base layer, so the
//    lowest layers may call them;
//  - the frame, above the engine: a class (SdlBackend, WebBackend) that opens the screen and
//    hands the engine three hooks it calls from Engine::runFrame: `onPollInput` (events: touches,
//    keys, the back key, text entry, into the engine's input), `onPresent` (the frame's pixels to
//    the screen) and `onWait` (the pause until the next frame), and runs the frames (`run`).
//    FrameBackend below states the class's shape; each backend checks itself against it, names
//    itself platform::Backend, and its library names its header in NETBALL_BACKEND_HEADER.
//
// Other parts each backend supplies, declared where their callers see them:
//  - workers (platform/base/workers.h): the background jobs' pool (threads; the page runs each at once);
//  - the mixer (platform/services/mixer.h): SDL2_mixer opened at run time, or linked in the page;
//  - live follow's transport (platform/services/live.h): MQTT over TLS, or the page's WebSocket;
//  - the crypto library (platform/io/crypto_library.h): OpenSSL, or mbedTLS in the page;
//  - device services (platform/services/device.h): the page gives its own through
//    Device::setServices; the desktop uses SDL's and startProgram below.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class Engine;

namespace backend {

// --- clocks
// Microseconds of real time since an arbitrary start; never goes back, and counts the time a
// phone sleeps (a quarter keeps running while the screen is locked).
std::int64_t steadyMicros();

// --- threads
// Whether this platform runs threads: false where every job runs on the caller's thread.
bool hasThreads();

// --- memory
// Zeroed pages of their own for a large picture's pixels, handed back to the system with the
// picture (a heap would keep them); from 2 MiB on aligned for huge pages and asked to get them.
// `mapped` gets the length unmapPixels takes. nullptr where this platform maps no memory of its
// own: the caller allocates the pixels.
void* mapPixels(std::size_t bytes, std::size_t& mapped);
void unmapPixels(void* pixels, std::size_t mapped);
// Small pages again for pixels from mapPixels (a picture touched in small parts, where a huge
// page would make resident far more than is read).
void preferSmallPages(void* pixels, std::size_t mapped);

// --- files
// A whole regular file mapped read-only, only the pages read made resident (no read-ahead);
// nullptr where it cannot be mapped or this platform maps no files (the caller reads the file).
const void* mapFile(const std::string& path, std::size_t& size);
void unmapFile(const void* data, std::size_t size);
// Whether the process `pid`, which may own a temporary file of an interrupted write, may still be
// writing it (true for this process, and for any live one).
bool writerMayBeAlive(long pid);
// Whether an atomic write sweeps the stale temporaries of its file after each write (else only when
// the stores open).
bool sweepsAfterEachWrite();
// One try at an exclusive advisory lock on an open file: 0 when held, else the errno
// (EWOULDBLOCK while another process holds it).
int tryLockExclusive(int fd);

// --- processes
// Starts a program with an argument vector (no shell), without waiting for it; false with a
// message where it cannot be started (or programs cannot be started at all).
bool startProgram(const std::vector<std::string>& args, std::string& error);

// --- the script's input
// Waits until `fd` can be read (a FIFO's writer came, or wrote), or `quitSignal` returns non-zero
// (SIGINT or SIGTERM arrived); true when it can be read. Where there are no FIFOs and no signals it
// returns true at once.
bool waitReadable(int fd, int (*quitSignal)() noexcept);

// --- the script's outcome
// Tells whoever drives the app how a script ended, where no exit status reaches them (the page's
// console: "script: passed" or the failure); nothing where the exit status says it.
void reportScriptOutcome(const std::string& line);

// --- the network
// Whether the app may open plain and TLS sockets itself (else only the page's WebSockets).
bool opensSockets();

// --- the frame
// The frame half's shape: prepared before SDL starts, made for an engine, opened (false with a
// message), and running frames while `keepGoing` holds (the page's may never return).
template <class B>
concept FrameBackend = requires(B& b, const B& cb, Engine& engine, std::string& error, std::function<bool()> keepGoing) {
  { B::prepare(true) };
  { B(engine, true) };
  { b.open(error) } -> std::same_as<bool>;
  { cb.quitRequested() } -> std::same_as<bool>;
  { b.run(keepGoing) };
};

}  // namespace backend
}  // namespace platform
