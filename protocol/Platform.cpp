#include "protocol/Platform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "protocol/CommandLoop.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
// The C++ library may have asked for it already.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <condition_variable>
#include <cstdio>
#include <thread>
#else
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/threading.h>

#include <cstddef>

// Emscripten's standard input waits until the caller's whole buffer is full,
// so a request would wait for the next one. Under Node.js descriptor 0 is
// read here directly and a read returns what has come; a browser has no
// standard input (0 bytes: the end of input).
EM_JS(int, readNodeInput, (char* bytes, int size), {
    if (typeof process != "object" || typeof require != "function") return 0;
    var chunk = Buffer.alloc(size);
    for (;;) {
        try {
            var n = require("fs").readSync(0, chunk, 0, size, null);
            new Uint8Array(wasmMemory.buffer, bytes, n).set(chunk.subarray(0, n));
            return n;
        } catch (e) {
            // A descriptor inherited in non-blocking mode: wait for the manager.
            if (e.code != "EAGAIN") return 0;
            Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);
        }
    }
});

// The input a page writes to the engine running in a Web Worker
// (web/engine-channel.js). The page's main thread may not block, and while
// the engine's main thread searches, its own worker's event loop never runs:
// a message would only be seen after the move. So the page writes straight
// into the engine's memory, which both share, and the engine's timer thread
// sees a STOP there while the search runs, as it sees one in a pipe. The
// counts of bytes written (by the page) and read (by the engine) only grow,
// wrapping at 2^32; their difference is the unread bytes, at
// bytes[read % capacity] on. The page sets closed once everything it will
// ever write is written. Its layout is read by engine-channel.js: the three
// counts and the capacity as 32-bit words at offsets 0, 4, 8 and 12, the
// bytes from 16.
namespace {

constexpr int32_t InputRingCapacity = 1 << 16;
struct InputRing {
    std::atomic<int32_t> written;
    std::atomic<int32_t> read;
    std::atomic<int32_t> closed;
    int32_t capacity;
    unsigned char bytes[InputRingCapacity];
};
static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free,
              "the page's Atomics see the counts as plain 32-bit words");
static_assert(offsetof(InputRing, capacity) == 12 && offsetof(InputRing, bytes) == 16,
              "engine-channel.js reads this layout");
static_assert((InputRingCapacity & (InputRingCapacity - 1)) == 0,
              "a count wrapping at 2^32 must stay a multiple of the capacity apart");

// A static global, so that it lies in the memory the engine starts with: the
// page's view of it, made on the memory's buffer before main, stays valid
// when the table makes the memory grow (a shared memory's old buffer keeps
// its bytes; only a new, longer buffer object is made).
InputRing PageInput;

// Set before main by quorvanta_input_channel, never changed after: every
// thread that reads it starts later.
bool ReadsPageInput = false;

// Returns whether the page has written bytes the engine has not read.
bool pageInputEmpty() {
    return PageInput.written.load(std::memory_order_acquire) ==
           PageInput.read.load(std::memory_order_relaxed);
}

// Copies up to size unread bytes of the ring out, waiting for them when none
// are there; returns 0 once the page closed the ring and every byte is read.
// One thread reads at a time (the command loop, or the timer during a
// search, under the input lock), so read is only ever moved by its reader.
size_t readPageInput(char* bytes, size_t size) {
    InputRing& ring = PageInput;
    const uint32_t read = static_cast<uint32_t>(ring.read.load(std::memory_order_relaxed));
    const uint32_t mask = static_cast<uint32_t>(InputRingCapacity - 1);
    for (;;) {
        const int32_t written = ring.written.load(std::memory_order_acquire);
        const uint32_t unread = static_cast<uint32_t>(written) - read;
        if (unread > 0) {
            const size_t n = std::min<size_t>(unread, size);
            const size_t at = read & mask;
            const size_t first = std::min<size_t>(n, InputRingCapacity - at);
            std::memcpy(bytes, ring.bytes + at, first);
            std::memcpy(bytes + first, ring.bytes, n - first);
            // Release: the page reuses the bytes only after they are copied.
            ring.read.store(static_cast<int32_t>(read + static_cast<uint32_t>(n)),
                            std::memory_order_release);
            return n;
        }
        // The page closes only after its last bytes are counted: once closed
        // is seen, a count read again is final.
        if (ring.closed.load(std::memory_order_acquire) != 0) {
            if (static_cast<uint32_t>(ring.written.load(std::memory_order_acquire)) == read)
                return 0;
            continue;
        }
        // The page wakes this wait when it adds bytes or closes the ring. The
        // wait still ends every 100 ms: a close that comes between the look at
        // closed above and the wait changes no count and its wake-up is lost,
        // and emscripten's main thread only runs what other threads hand to it
        // (their writes to standard output) between waits.
        emscripten_futex_wait(&ring.written, static_cast<uint32_t>(written), 100.0);
    }
}

} // namespace

// Gives the page the ring's address and makes the engine read its input
// there instead of from standard input. Called before main runs (from
// Module.onRuntimeInitialized). The capacity is set here rather than in an
// initializer, which would put the whole ring into the module's data.
extern "C" EMSCRIPTEN_KEEPALIVE void* quorvanta_input_channel() {
    PageInput.capacity = InputRingCapacity;
    ReadsPageInput = true;
    return &PageInput;
}
#endif

int64_t tickMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Standard input is read here and nowhere else, in whole chunks, so that the
// reader knows whether the manager had written anything before each read.
struct InputBuffer {
    // Unread input is bytes[begin, size()); what was read is dropped when the
    // next chunk comes.
    std::string bytes;
    size_t begin = 0;
    // Bytes appended since the start, and their count when the timer last
    // looked for a STOP: what either thread reads in, the other sees.
    uint64_t received = 0;
    uint64_t scannedForStop = 0;
    // The last moment the input was known to hold nothing unread that asks
    // for a move (when a read that had waited returned, or a check before a
    // write found it so): whatever is read later arrived after it. 0 until
    // the input is first looked at.
    int64_t emptyMs = 0;
    // When the engine last wrote the answer to a move request, and its OK to
    // a new game: the next request cannot be older than the reply it waited
    // for, however long it had been waiting in the input.
    int64_t answeredMs = 0;
    int64_t readyMs = 0;
};
InputBuffer Input;

// While a search runs, the timer thread reads waiting input into the buffer
// too, to find a STOP line; the buffer's bytes and begin are then touched by
// both threads, each only while it holds this lock, which no one holds
// across a read that can wait. Never destroyed, like the timer that takes it.
std::mutex& inputLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

#ifndef _WIN32
// When the process was last continued after a stop (SIGCONT). A judge that
// stops the engine between moves writes the next request while it is stopped
// and starts its clock when it continues it; the engine can know nothing of
// its input before then, even if the stop came before it could look.
std::atomic<int64_t> ContinuedMs{0};

void noteContinued(int) {
    ContinuedMs.store(tickMs(), std::memory_order_relaxed);
}
#endif

#ifdef _WIN32
// Windows has no way to ask every kind of standard input whether bytes wait:
// PeekNamedPipe fails on a console and on a file, and under Wine on the Unix
// pipe a manager there hands down (ERROR_NOT_SUPPORTED), so a STOP would wait
// for the move it should end. One thread does nothing but wait in ReadFile and
// put what came here, where the reader and the timer look without waiting.
// No one else reads the handle: on a synchronous handle another call (a peek
// included) would wait behind that ReadFile.
struct InputQueue {
    std::mutex lock;
    std::condition_variable changed;
    // Bytes read from the handle and not yet taken, in order.
    std::string bytes;
    // The handle reported its end (or an error): nothing more will come.
    bool ended = false;
};

// The most bytes the thread reads ahead of the reader. A manager that writes
// more without waiting is held back by its pipe, as before the thread.
constexpr size_t QueueLimit = size_t(1) << 16;

void readStandardInput(InputQueue* into) {
    InputQueue& queue = *into;
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    char chunk[4096];
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(queue.lock);
            queue.changed.wait(hold, [&] { return queue.bytes.size() < QueueLimit; });
        }
        DWORD n = 0;
        // Under Wine the end of a Unix pipe is a successful read of 0 bytes;
        // on Windows a closed pipe fails (ERROR_BROKEN_PIPE).
        const bool read = ReadFile(handle, chunk, sizeof chunk, &n, nullptr) != 0 && n > 0;
        std::lock_guard<std::mutex> hold(queue.lock);
        if (read)
            queue.bytes.append(chunk, n);
        else
            queue.ended = true;
        queue.changed.notify_all();
        if (!read) return;
    }
}

// Never destroyed: the thread may still wait in ReadFile while the process
// exits, and touches the queue when that read returns.
InputQueue& inputQueue() {
    static InputQueue* const queue = [] {
        InputQueue* made = new InputQueue;
        // Started with the first look at the input, not in preparePlatform:
        // a program that never reads standard input leaves it alone.
        std::thread(readStandardInput, made).detach();
        return made;
    }();
    return *queue;
}
#endif

// Returns whether the manager has written nothing that is not yet read (true
// too when the system cannot tell).
bool pipeEmpty() {
#ifdef _WIN32
    InputQueue& queue = inputQueue();
    std::lock_guard<std::mutex> hold(queue.lock);
    // The end of input counts as something to read, as a poll sees it.
    return queue.bytes.empty() && !queue.ended;
#elif defined(__EMSCRIPTEN__)
    // Node.js cannot look into a pipe without reading it; the page's ring
    // tells.
    return !ReadsPageInput || pageInputEmpty();
#else
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) != 1;
#endif
}

// Returns the number of bytes read into the buffer, 0 at the end of input
// (and, when wait is false, when nothing is there to be read).
size_t readChunk(char* bytes, size_t size, bool wait) {
#ifdef _WIN32
    InputQueue& queue = inputQueue();
    std::unique_lock<std::mutex> hold(queue.lock);
    if (wait) queue.changed.wait(hold, [&] { return !queue.bytes.empty() || queue.ended; });
    const size_t n = std::min(size, queue.bytes.size());
    std::memcpy(bytes, queue.bytes.data(), n);
    queue.bytes.erase(0, n);
    // Room again for the thread's next read.
    if (n > 0) queue.changed.notify_all();
    return n;
#elif defined(__EMSCRIPTEN__)
    (void)wait; // both readers wait for input themselves
    if (ReadsPageInput) return readPageInput(bytes, size);
    return static_cast<size_t>(readNodeInput(bytes, static_cast<int>(size)));
#else
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A descriptor inherited in non-blocking mode has nothing yet: the
        // manager has not written, which is no end of input.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait) {
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            poll(&fd, 1, -1);
            continue;
        }
        return n < 0 ? 0 : static_cast<size_t>(n);
    }
#endif
}

// Puts n bytes read onto the unread bytes (lock held).
void appendBytes(const char* chunk, size_t n) {
    // What was read already is dropped before the buffer grows.
    if (Input.begin > 0) {
        Input.bytes.erase(0, Input.begin);
        Input.begin = 0;
    }
    Input.bytes.append(chunk, n);
    Input.received += n;
}

// Reads one chunk of input onto the unread bytes, for input that is there to
// be read (lock held: the read does not wait); returns whether anything came
// (false at the end of the input).
bool appendChunk() {
    char chunk[4096];
    const size_t n = readChunk(chunk, sizeof chunk, false);
    if (n == 0) return false;
    appendBytes(chunk, n);
    return true;
}

// Returns whether more input was read into the buffer, waiting for it when
// none is there (lock not held: no search runs then).
bool fillInput() {
    const int64_t before = tickMs();
    const bool waits = pipeEmpty();
    char chunk[4096];
    const size_t n = readChunk(chunk, sizeof chunk, true);
    if (n == 0) return false;
    std::lock_guard<std::mutex> hold(inputLock());
    appendBytes(chunk, n);
    // A read that waited returns when the manager's bytes come; one that did
    // not find them already there, and before the first read nothing is known.
    if (waits)
        Input.emptyMs = tickMs();
    else if (Input.emptyMs == 0)
        Input.emptyMs = before;
    return true;
}

// The most unread input pulled in ahead of the command loop; more than this
// cannot be a manager waiting for the engine's reply.
constexpr size_t ReadAheadLimit = size_t(1) << 16;

// Reads into the buffer whatever input is already there to be read, without
// waiting for more, up to ReadAheadLimit unread bytes; returns whether the
// input then still holds more (the limit was reached).
bool pullWaitingInput() {
    while (!pipeEmpty()) {
        if (Input.bytes.size() - Input.begin >= ReadAheadLimit) return true;
        if (!appendChunk()) break;
    }
    return false;
}

} // namespace

void preparePlatform() {
#ifdef _WIN32
    // In text mode the C runtime writes every "\n" as CR LF, which a manager
    // reading LF-terminated lines sees as a trailing CR on each reply, and
    // treats a Ctrl-Z byte in the input as the end of it. The protocol is
    // bytes: CR before LF in the input is white space to the command parser.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // The timer thread sleeps 1 ms between checks of the budget; at the stock
    // 15.6 ms timer resolution each of those sleeps, and so the end of a
    // search, would come up to 15 ms late. Windows restores the resolution
    // when the process exits.
    timeBeginPeriod(1);
#else
    // SA_RESTART: a read waiting for the manager goes on waiting.
    struct sigaction action = {};
    action.sa_handler = noteContinued;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &action, nullptr);
#endif
}

bool isBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

WordSpan firstWord(const char* text, const char* end) {
    while (text < end && isBlankByte(*text))
        ++text;
    const char* wordEnd = text;
    while (wordEnd < end && *wordEnd != '\0' && !isBlankByte(*wordEnd))
        ++wordEnd;
    return WordSpan{text, wordEnd};
}

bool readInputLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(inputLock());
            if (Input.begin < Input.bytes.size()) {
                any = true;
                const char* start = Input.bytes.data() + Input.begin;
                const size_t size = Input.bytes.size() - Input.begin;
                const char* newline = static_cast<const char*>(std::memchr(start, '\n', size));
                if (newline != nullptr) {
                    line.append(start, newline);
                    Input.begin += static_cast<size_t>(newline - start) + 1;
                    return true;
                }
                line.append(start, size);
                Input.begin = Input.bytes.size();
            }
        }
        if (!fillInput()) return any;
    }
}

namespace {

// Returns whether the command word of the line [line, newline) is word (upper
// case), matched as the command loop matches it: whole, in any case.
bool commandIs(const char* line, const char* newline, const char* word) {
    const WordSpan command = firstWord(line, newline);
    const size_t length = std::strlen(word);
    if (static_cast<size_t>(command.end - command.begin) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (foldLetter(command.begin[i]) != word[i]) return false;
    return true;
}

// Returns whether the line [line, newline) asks for a move or for a decision
// answered as one: the manager's swap2 decision, the analysis GUI's best
// moves and each of its opening steps (protocol/GuiOpenings.cpp), which it sends as it sends a
// position to move on, a search of the engine's possibly still running.
bool isMoveRequest(const char* line, const char* newline) {
    static const char* const Requests[] = {
        "TURN",           "BEGIN",          "BOARD",          "SWAP2BOARD",     "YXSWAP2STEP1",
        "YXSWAP2STEP2",   "YXSWAP2STEP3",   "YXSOOSORVSTEP1", "YXSOOSORVSTEP2", "YXSOOSORVSTEP3",
        "YXSOOSORVSTEP4", "YXSOOSORVSTEP5", "YXSOOSORVSTEP6", "YXNBEST"};
    for (const char* request : Requests)
        if (commandIs(line, newline, request)) return true;
    return false;
}

// Returns whether a whole line of the unread input asks for a move (see
// isMoveRequest), or the input ends in a part of a line, which may become
// such a request.
bool holdsMoveRequest(const char* bytes, size_t size) {
    const char* end = bytes + size;
    for (const char* line = bytes; line < end;) {
        const char* newline = static_cast<const char*>(std::memchr(line, '\n', end - line));
        if (newline == nullptr) return true;
        if (isMoveRequest(line, newline)) return true;
        line = newline + 1;
    }
    return false;
}

} // namespace

bool takeStopLine(bool searchStarts) {
    std::lock_guard<std::mutex> hold(inputLock());
    pullWaitingInput();
    // The unread input is looked through at the start of a search (a STOP
    // may have come in the same chunk as its request) and when more came,
    // read in here or by a line the search wrote.
    if (!searchStarts && Input.received == Input.scannedForStop) return false;
    Input.scannedForStop = Input.received;
    // Only a STOP (the analysis GUI's yxstop) before the next move request is
    // this search's: one behind it belongs to the search that request starts.
    // The GUI sends a new request without a stop when its player starts
    // another game or loads a position, and drops the answer to the old one:
    // that search ends then, rather than hold the new one back.
    const char* bytes = Input.bytes.data() + Input.begin;
    const char* end = Input.bytes.data() + Input.bytes.size();
    for (const char* line = bytes; line < end;) {
        const char* newline = static_cast<const char*>(std::memchr(line, '\n', end - line));
        if (newline == nullptr) return false;
        if (isMoveRequest(line, newline)) return GuiSession;
        if (commandIs(line, newline, "STOP") || commandIs(line, newline, "YXSTOP")) {
            Input.bytes.erase(static_cast<size_t>(line - Input.bytes.data()),
                              static_cast<size_t>(newline - line) + 1);
            return true;
        }
        line = newline + 1;
    }
    return false;
}

namespace {

// Reads in whatever input is waiting and returns whether it holds a move
// request; when it holds none, the input is known to hold none from now on
// (lock held).
bool lookForMoveRequest() {
    // Everything the manager has written so far is read in first: lines that
    // came while the engine worked (the INFO lines a manager sends behind
    // START while the table is prepared) would otherwise leave the input
    // looking busy, and a request sent after this look would be dated from
    // before it. Lines that ask for no move do not hold the next request back.
    const bool more = pullWaitingInput();
    if (more ||
        holdsMoveRequest(Input.bytes.data() + Input.begin, Input.bytes.size() - Input.begin))
        return true;
    Input.emptyMs = tickMs();
    return false;
}

} // namespace

void noteInputBeforeWrite() {
    // A manager that waits for the line about to be written has not sent its
    // next request yet.
    std::lock_guard<std::mutex> hold(inputLock());
    lookForMoveRequest();
}

bool moveRequestWaiting() {
    std::lock_guard<std::mutex> hold(inputLock());
    return lookForMoveRequest();
}

bool inputWaiting() {
    std::lock_guard<std::mutex> hold(inputLock());
    if (pullWaitingInput() || Input.begin < Input.bytes.size()) return true;
    // The end of the input is there to be read too: the command loop takes it for END.
    if (!pipeEmpty()) return true;
    Input.emptyMs = tickMs();
    return false;
}

void noteMoveAnswered() {
    std::lock_guard<std::mutex> hold(inputLock());
    Input.answeredMs = tickMs();
}

void noteNewGameReady() {
    std::lock_guard<std::mutex> hold(inputLock());
    // A request already there when OK was written was not sent in answer to
    // it: the manager did not wait, and the request keeps its own arrival.
    if (!lookForMoveRequest()) Input.readyMs = tickMs();
}

int64_t inputArrivalMs() {
    std::lock_guard<std::mutex> hold(inputLock());
    if (Input.emptyMs == 0) return 0;
    const int64_t arrival = std::max(Input.emptyMs, Input.answeredMs);
#ifndef _WIN32
    // A judge that stops the process writes its first request while it is
    // stopped and starts its clock when it continues it, START's work then
    // included; only a process never stopped dates it from OK at the earliest.
    const int64_t continued = ContinuedMs.load(std::memory_order_relaxed);
    return std::max(arrival, continued != 0 ? continued : Input.readyMs);
#else
    // Whether a judge suspended the process cannot be told here, so START's
    // work stays on the first move's clock when the request came with START.
    return arrival;
#endif
}
