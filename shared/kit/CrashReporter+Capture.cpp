/*
 * Catches crashes by two routes. An uncaught exception reaches handleTerminate, which records a
 * full report while ordinary code can still run. A fatal signal reaches handleFatalSignal, which
 * writes just the signal number, the load address and the stack addresses to a raw file;
 * ingestRawSignalCrashIfPresent later parses that file and records it as an ordinary report. Both
 * routes share one CaptureState, filled by prepareCapture, installCrashHandlers and
 * armRawSignalPath. It has to be filled before a signal comes, because the handler must neither
 * allocate nor wait for a lock.
 */
#include "shared/kit/CrashReporter.h"

#include "platform/Files.h"
#include "platform/Text.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/Orvanta.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <typeinfo>

// Fatal signals, uncaught exceptions, and the raw report the signal handler leaves for the next start.

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPathCapacity = 1024;
constexpr std::size_t kAltStackBytes = 128 * 1024;
constexpr std::size_t kMaxFrames = 64;
// An upper bound of 1 MiB for the distance between two frame records; a larger jump is taken as a
// broken chain, not a real caller.
constexpr std::uint64_t kMaxFrameStep = 0x100000;
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// What the signal handler reads: prepared while the process is healthy, never freed, no locks.
struct CaptureState {
    // The raw report's path is written into the buffer not in use and then published with one
    // atomic store, so the handler sees either the old path, the new one, or none.
    char paths[2][kPathCapacity] = {};
    int nextPath = 0;
    std::atomic<const char*> rawReportPath{nullptr};
    std::atomic<int> probeReadFD{-1};
    std::atomic<bool> isHandlingFatalSignal{false};
    std::atomic<std::uint64_t> mainImageLoadAddress{0};
    void* altStack = nullptr;

    std::mutex imageLock; // guards the image values below (never taken by the handler)
    std::uint64_t mainImageTextSize = 0;
    std::optional<std::string> mainImageUUID;
    std::optional<std::string> mainImagePath;

    std::mutex hookLock;
    bool hookInstalled = false;
    std::terminate_handler previousTerminate = nullptr;
};

// Never destroyed, so a signal during process exit still finds it. The set-up functions call it
// first, so the first-use initialization, which may lock and allocate, is over before the signal
// handler runs.
CaptureState& capture() {
    static CaptureState* const state = new CaptureState;
    return *state;
}

// An atomic that falls back to a lock could deadlock if the signal interrupts the thread holding
// it, so the build stops on such a platform.
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);

// Makes a pipe holding exactly one byte, which the handler takes by reading it, so later reads
// find nothing. After a fork the child shares the pipe, and the two processes together can take
// the byte once. The descriptor is published last; it stays -1 if the pipe cannot be made or
// filled, and the handler then skips this test.
void createSignalProbePipe() {
    CaptureState& s = capture();
    if (s.probeReadFD.load() >= 0) {
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    // Reading an empty pipe whose write end is open would otherwise block the crashing process.
    const int flags = ::fcntl(fds[0], F_GETFL);
    if (flags >= 0) {
        ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
    }
    const char one = 1;
    if (::write(fds[1], &one, 1) != 1) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    // The write end stays open for the life of the process.
    s.probeReadFD.store(fds[0]);
}

// Values that were not found leave the stored ones alone, so a second reading that misses the
// build id keeps the first. The load address stays outside the lock because the signal handler
// reads it.
void storeMainImageInfo(const CrashReporter::MainImageInfo& info) {
    CaptureState& s = capture();
    if (info.loadAddress && *info.loadAddress != 0) {
        s.mainImageLoadAddress.store(*info.loadAddress);
    }
    std::lock_guard guard(s.imageLock);
    if (info.textSize != 0) {
        s.mainImageTextSize = info.textSize;
    }
    if (info.imageUUID) {
        s.mainImageUUID = info.imageUUID;
    }
    if (info.imagePath) {
        s.mainImagePath = info.imagePath;
    }
}

// Reads `count` bytes of this process at `address` without faulting on a bad address.
bool readOwnMemory(std::uint64_t address, void* out, std::size_t count) {
    iovec local{out, count};
    iovec remote{reinterpret_cast<void*>(address), count};
    // Asking the kernel to copy turns an unmapped address into an error return instead of a second
    // fault. A partly readable range yields a smaller count and is refused too.
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(count);
}

// Formats "0x" + 16 hex digits into `out` (18 bytes).
void putHex(char* out, std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    out[0] = '0';
    out[1] = 'x';
    for (int i = 0; i < 16; ++i) {
        out[2 + i] = digits[(value >> (60 - 4 * i)) & 0xf];
    }
}

// Writes the raw report with system calls and stack buffers, then hands the signal back. The
// signal is blocked while this runs, so the one raised at the end stays pending until the return
// and then ends the process by its default action, with the original signal as the cause.
void handleFatalSignal(int sig, siginfo_t*, void* context) {
    CaptureState& s = capture();
    bool report = !s.isHandlingFatalSignal.load();
    if (report) {
        const int probe = s.probeReadFD.load();
        char byte = 0;
        if (probe >= 0 && ::read(probe, &byte, 1) != 1) {
            report = false;
        }
    }
    // Without a probe pipe two threads can both get this far; the exchange lets one of them
    // through.
    if (report && !s.isHandlingFatalSignal.exchange(true)) {
        const char* path = s.rawReportPath.load();
        if (path != nullptr && path[0] != '\0') {
            const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                std::uint64_t frames[kMaxFrames] = {};
                const std::size_t n = CrashReporter::captureSignalFrames(context, frames, kMaxFrames);
                CrashReporter::writeRawSignalCrash(fd, sig, s.mainImageLoadAddress.load(), frames, n);
                ::close(fd);
            }
        }
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Hexadecimal digits (after an optional "+") as a 64-bit number.
std::optional<std::uint64_t> hexDigits(std::string_view text) {
    // parseHexAddress would itself trim blanks and drop a prefix. The callers have already removed
    // one 0x, so 0x0x12 has to fail here instead of reading as 0x12.
    if (text.find_first_of("xX \t") != std::string_view::npos) {
        return std::nullopt;
    }
    return parseHexAddress(text);
}

std::string demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : name;
    std::free(readable);
    return out;
}

// The current thread's stack, caller-first: "<module> 0x<address> <symbol> + <offset>" per frame.
std::vector<std::string> currentCallStack() {
    void* addresses[128];
    const int count = ::backtrace(addresses, 128);
    std::vector<std::string> lines;
    // backtrace lists the innermost frame first, so walking it backwards gives the caller-first
    // order that CrashReport::callStack keeps. Beyond 128 frames the outermost ones are missing.
    for (int i = count - 1; i >= 0; --i) {
        const auto address = reinterpret_cast<std::uint64_t>(addresses[i]);
        std::string line;
        Dl_info info{};
        if (::dladdr(addresses[i], &info) != 0 && info.dli_fname) {
            line = fs::path(info.dli_fname).filename().string() + " ";
        } else {
            line = "??? ";
        }
        line += hexAddressText(address);
        // Without a symbol the line ends after the address. An address of 0x1010 in a symbol at
        // 0x1000 gives " + 16".
        if (info.dli_sname) {
            char offset[32];
            std::snprintf(
                offset, sizeof offset, " + %llu",
                static_cast<unsigned long long>(address - reinterpret_cast<std::uint64_t>(info.dli_saddr)));
            line += " " + demangled(info.dli_sname) + offset;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The name and reason of the exception in flight, if there is one.
std::pair<std::string, std::optional<std::string>> currentException() {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return {"std::terminate", std::nullopt};
    }
    const std::type_info* type = abi::__cxa_current_exception_type();
    std::string name = type ? demangled(type->name()) : "unknown exception";
    try {
        // Throwing it again is the way to reach the object behind the pointer; the two catches
        // keep it inside this function. A type not derived from std::exception has a name but no
        // reason.
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return {name, std::string(e.what())};
    } catch (...) {
    }
    return {name, std::nullopt};
}

void handleTerminate() {
    // A second thread that terminates, or a terminate from within the recording, skips straight to
    // the previous handler.
    static std::atomic<bool> entered{false};
    CaptureState& s = capture();
    std::terminate_handler previous;
    {
        std::lock_guard guard(s.hookLock);
        previous = s.previousTerminate;
    }
    if (!entered.exchange(true)) {
        try {
            auto [name, reason] = currentException();
            const std::vector<std::string> stack = currentCallStack();
            CrashReporter& reporter = CrashReporter::shared();
            // The raw path has not been disarmed yet, so a fault while recording can still leave a
            // raw report.
            if (reporter.isReportingEnabled()) {
                reporter.recordCrash(name, reason.value_or("Unknown reason"), stack, {});
            }
            // The abort that follows must not leave a second report of the same crash.
            reporter.armRawSignalPath(false);
            std::string joined;
            for (const std::string& line : stack) {
                joined += (joined.empty() ? "" : "\n") + line;
            }
            AppLogger::shared().log(AppLogger::Level::fault,
                                    "CRASH (exception): " + name + " - " + reason.value_or("") +
                                        "\nCallStack:\n" + joined,
                                    __FILE__, __LINE__);
            // The log file is written on another thread, and queued lines would be lost with the
            // abort, so this waits for them.
            AppLogger::shared().flushNow();
        } catch (...) {
            capture().rawReportPath.store(nullptr);
        }
    }
    // If the previous handler returns, or there was none, abort raises SIGABRT; handleFatalSignal
    // then finds no armed path and writes nothing.
    if (previous) {
        previous();
    }
    std::abort();
}

int elfNoteCallback(dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<CrashReporter::MainImageInfo*>(data);
    // The first object is the executable itself.
    std::uint64_t headerAddress = 0;
    std::uint64_t codeEnd = 0;
    bool haveHeader = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) {
            const std::uint64_t start = info->dlpi_addr + ph.p_vaddr;
            // The segment at file offset 0 begins with the ELF header, so its address is where the
            // image starts in memory.
            if (ph.p_offset == 0 && !haveHeader) {
                headerAddress = start;
                haveHeader = true;
            }
            if ((ph.p_flags & PF_X) != 0) {
                // The size runs from the header to the end of the last executable segment: a
                // header at 0x1000 and code from 0x5000 with 0x2000 bytes give 0x7000 - 0x1000 =
                // 0x6000.
                codeEnd = std::max<std::uint64_t>(codeEnd, start + ph.p_memsz);
            }
        } else if (ph.p_type == PT_NOTE) {
            const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
            const unsigned char* end = at + ph.p_memsz;
            while (at + sizeof(ElfW(Nhdr)) <= end) {
                ElfW(Nhdr) note;
                std::memcpy(&note, at, sizeof note);
                const unsigned char* name = at + sizeof note;
                // Name and descriptor are each padded to four bytes: a length of 5 becomes (5 + 3)
                // & ~3 = 8.
                const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
                const unsigned char* next = desc + ((note.n_descsz + 3) & ~3u);
                if (next > end) {
                    break;
                }
                if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                    std::memcmp(name, "GNU", 4) == 0) {
                    out->imageUUID = platform::hexEncode(
                        std::string_view(reinterpret_cast<const char*>(desc), note.n_descsz));
                }
                at = next;
            }
        }
    }
    if (haveHeader) {
        out->loadAddress = headerAddress;
        if (codeEnd > headerAddress) {
            out->textSize = codeEnd - headerAddress;
        }
    }
    return 1; // only the first object
}

} // namespace

void CrashReporter::prepareCapture() {
    createSignalProbePipe();
    storeMainImageInfo(readMainImageInfo());
}

CrashReporter::MainImageInfo CrashReporter::readMainImageInfo() {
    MainImageInfo info;
    ::dl_iterate_phdr(elfNoteCallback, &info);
    const fs::path executable = platform::executablePath();
    if (!executable.empty()) {
        info.imagePath = executable.string();
    }
    return info;
}

CrashReporter::MainImageInfo CrashReporter::mainImageValues() {
    CaptureState& s = capture();
    MainImageInfo info;
    if (const std::uint64_t load = s.mainImageLoadAddress.load(); load != 0) {
        info.loadAddress = load;
    }
    std::lock_guard guard(s.imageLock);
    info.textSize = s.mainImageTextSize;
    info.imageUUID = s.mainImageUUID;
    info.imagePath = s.mainImagePath;
    return info;
}

// Arming prepares the folder and the path in advance because the handler cannot build them.
// Disarming is a single atomic store without a lock.
void CrashReporter::armRawSignalPath(bool enabled) {
    CaptureState& s = capture();
    if (!enabled) {
        s.rawReportPath.store(nullptr);
        return;
    }
    // The handler opens the raw report in this folder, so it is there before a signal comes.
    const fs::path folder = reportsDirectoryURL();
    platform::ensurePrivateDirectory(folder);
    const std::string path = (folder / rawReportFileName).string();
    // A path that does not fit is left unarmed: the handler never opens a cut one.
    if (path.size() >= kPathCapacity) {
        s.rawReportPath.store(nullptr);
        return;
    }
    std::lock_guard guard(s.hookLock);
    char* buffer = s.paths[s.nextPath];
    // The published buffer must not be written, as a handler may be reading it. Successive calls
    // use buffer 0, then 1, then 0.
    if (buffer == s.rawReportPath.load()) {
        buffer = s.paths[1 - s.nextPath];
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    s.rawReportPath.store(buffer);
    s.nextPath = buffer == s.paths[0] ? 1 : 0;
}

// Order matters: image values, raw path and alternate stack are set up before the first sigaction,
// since a signal can arrive right after it. Under tests the terminate hook is set but the signal
// handlers are not.
void CrashReporter::installCrashHandlers() {
    storeMainImageInfo(readMainImageInfo());
    armRawSignalPath(isReportingEnabled());
    CaptureState& s = capture();
    {
        std::lock_guard guard(s.hookLock);
        // A second installation would store handleTerminate as its own predecessor, and it would
        // then call itself without end.
        if (!s.hookInstalled) {
            s.previousTerminate = std::set_terminate(handleTerminate);
            s.hookInstalled = true;
        }
    }
    if (Orvanta::isRunningTests()) {
        return;
    }
    createSignalProbePipe();
    // After a stack overflow the thread's own stack has no room for the handler, so it runs on
    // this one. The setting applies to the calling thread, and a repeated call reuses the block.
    if (s.altStack == nullptr) {
        s.altStack = std::malloc(kAltStackBytes);
    }
    if (s.altStack != nullptr) {
        stack_t stack{};
        stack.ss_sp = s.altStack;
        stack.ss_size = kAltStackBytes;
        stack.ss_flags = 0;
        ::sigaltstack(&stack, nullptr);
    }
    for (int sig : kFatalSignals) {
        struct sigaction action {};
        action.sa_sigaction = handleFatalSignal;
        sigfillset(&action.sa_mask);
        // SA_RESETHAND returns the signal to its default before the handler runs, so a fault of
        // the same kind inside it ends the process instead of looping; SA_SIGINFO supplies the
        // context that captureSignalFrames needs.
        action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
        ::sigaction(sig, &action, nullptr);
    }
}

// Collects addresses innermost first: the program counter from the interrupted context, then
// return addresses along the frame-pointer chain. Each frame record holds the caller's frame
// pointer and, 8 bytes on, the return address. On other processors both start values are 0 and the
// result is empty.
std::size_t CrashReporter::captureSignalFrames(const void* context, std::uint64_t* buffer,
                                               std::size_t capacity) {
    if (capacity == 0 || context == nullptr) {
        return 0;
    }
#if defined(__x86_64__)
    const auto* ucontext = static_cast<const ucontext_t*>(context);
    const std::uint64_t pc = static_cast<std::uint64_t>(ucontext->uc_mcontext.gregs[REG_RIP]);
    std::uint64_t fp = static_cast<std::uint64_t>(ucontext->uc_mcontext.gregs[REG_RBP]);
#else
    const std::uint64_t pc = 0;
    std::uint64_t fp = 0;
#endif
    std::size_t count = 0;
    if (pc != 0) {
        buffer[count++] = pc;
        if (capacity == 1) {
            return 1;
        }
    }
    std::uint64_t last = pc;
    while (fp != 0 && fp % 8 == 0 && count < capacity) {
        std::uint64_t frame[2];
        if (!readOwnMemory(fp, frame, sizeof frame)) {
            break;
        }
        const std::uint64_t next = frame[0];
        const std::uint64_t returnAddress = frame[1];
        if (returnAddress != 0 && returnAddress != last) {
            buffer[count++] = returnAddress;
            last = returnAddress;
        }
        // Callers lie at higher addresses, so a next pointer that does not rise means the end or a
        // damaged chain; this also rules out an endless loop.
        if (next <= fp || next - fp > kMaxFrameStep || count >= capacity) {
            break;
        }
        fp = next;
    }
    return count;
}

// Writes the format parseRawSignalReport reads: SIG= with the number, LOAD= if the address is
// known, then one address per line, innermost first. Formatting is by hand because the printf
// functions are not async-signal-safe. Each line has its own write, so an interruption keeps the
// earlier ones.
void CrashReporter::writeRawSignalCrash(int fd, int sig, std::uint64_t loadAddress,
                                        const std::uint64_t* frames, std::size_t count) {
    char line[32];
    std::size_t length = 0;
    const char prefix[] = "SIG=";
    std::memcpy(line, prefix, 4);
    length = 4;
    // Digits by hand, from the magnitude as unsigned so INT_MIN works too.
    std::uint64_t magnitude = sig < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(sig))
                                      : static_cast<std::uint64_t>(sig);
    if (sig < 0) {
        line[length++] = '-';
    }
    char digits[20];
    int n = 0;
    // Digits come out last first, 31 as 1 and then 3, and the next loop reverses them. The body
    // runs at least once, so 0 still gives a digit.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0) {
        line[length++] = digits[--n];
    }
    line[length++] = '\n';
    (void)!::write(fd, line, length);

    if (loadAddress != 0) {
        std::memcpy(line, "LOAD=", 5);
        putHex(line + 5, loadAddress);
        line[23] = '\n';
        (void)!::write(fd, line, 24);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (frames[i] == 0) {
            continue;
        }
        putHex(line, frames[i]);
        line[18] = '\n';
        (void)!::write(fd, line, 19);
    }
}

std::string CrashReporter::signalName(int sig) {
    switch (sig) {
    case SIGILL:
        return "SIGILL (Illegal Instruction)";
    case SIGTRAP:
        return "SIGTRAP (Trace/BPT Trap)";
    case SIGABRT:
        return "SIGABRT (Abort/fatalError)";
    case SIGFPE:
        return "SIGFPE (Floating Point Exception)";
    case SIGBUS:
        return "SIGBUS (Bus Error)";
    case SIGSEGV:
        return "SIGSEGV (Segmentation Fault)";
    default:
        return "SIGNAL " + std::to_string(sig);
    }
}

bool CrashReporter::ingestRawSignalCrashIfPresent() {
    const fs::path file = reportsDirectoryURL() / rawReportFileName;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        return false;
    }
    if (!isReportingEnabled()) {
        ::unlink(file.c_str());
        return false;
    }
    const auto bytes = platform::readFileBytes(file, 64 * 1024);
    ::unlink(file.c_str());
    // The file is removed before it is parsed, so one that cannot be parsed is not tried again at
    // the next call.
    const auto crash = bytes ? parseRawSignalReport(*bytes) : std::nullopt;
    if (!crash) {
        return false;
    }
    recordCrash(crash->exceptionName, crash->reason, crash->callStack, crash->tags, std::nullopt,
                crash->imageLoadAddress);
    return true;
}

std::optional<CrashReporter::RawSignalCrash> CrashReporter::parseRawSignalReport(std::string_view input) {
    if (!platform::isValidUtf8(input)) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    {
        std::string_view text = input;
        while (!text.empty()) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            const std::string_view piece = platform::trimmedWhitespace(text.substr(0, end));
            text.remove_prefix(std::min(end + 1, text.size()));
            if (!piece.empty()) {
                lines.emplace_back(piece);
            }
        }
    }
    if (lines.empty() || !lines.front().starts_with("SIG=")) {
        return std::nullopt;
    }
    int sig = 0;
    {
        const std::string rest = lines.front().substr(4);
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(rest.c_str(), &end, 10);
        // strtol skips leading blanks, stops quietly at other characters and returns a long, so
        // each case is tested. A number that fails, as in SIG=11x, leaves the signal at 0 and the
        // rest of the report is still used.
        if (!rest.empty() && !std::isspace(static_cast<unsigned char>(rest.front())) && end && *end == '\0' &&
            errno == 0 && value >= INT32_MIN && value <= INT32_MAX) {
            sig = static_cast<int>(value);
        }
    }
    const std::string name = signalName(sig);

    std::optional<std::uint64_t> load;
    std::vector<std::uint64_t> addresses;
    std::vector<std::string> extras;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("LOAD=")) {
            std::string_view rest = std::string_view(line).substr(5);
            if (rest.starts_with("0x") || rest.starts_with("0X")) {
                rest.remove_prefix(2);
            }
            if (const auto value = hexDigits(rest)) {
                load = value;
            }
            continue;
        }
        std::string_view rest = line;
        if (rest.starts_with("PC=")) {
            rest.remove_prefix(3);
        }
        if (rest.starts_with("0x") || rest.starts_with("0X")) {
            rest.remove_prefix(2);
            if (const auto value = hexDigits(rest)) {
                addresses.push_back(*value);
                continue;
            }
        }
        extras.push_back(line);
    }

    std::vector<std::string> stack;
    char text[128];
    int number = 0;
    // The file is innermost first and the report caller-first, so the order turns here: #0 is the
    // outermost frame.
    for (auto it = addresses.rbegin(); it != addresses.rend(); ++it, ++number) {
        const auto address = static_cast<unsigned long long>(*it);
        // With a load address of 0x1000, the address 0x1234 is shown with + 0x234. Below the load
        // address the difference would wrap, so it is left out.
        if (load && *it >= *load) {
            std::snprintf(text, sizeof text, "#%d 0x%016llx (load 0x%016llx + 0x%llx)", number, address,
                          static_cast<unsigned long long>(*load),
                          address - static_cast<unsigned long long>(*load));
        } else {
            std::snprintf(text, sizeof text, "#%d 0x%016llx", number, address);
        }
        stack.emplace_back(text);
    }
    stack.insert(stack.end(), extras.begin(), extras.end());

    RawSignalCrash crash;
    crash.exceptionName = name;
    crash.reason = "Process terminated by signal " + std::to_string(sig) + " (" + name + ")";
    crash.callStack = std::move(stack);
    if (load) {
        crash.imageLoadAddress = hexAddressText(*load);
        crash.tags["image_load_address"] = *crash.imageLoadAddress;
    }
    return crash;
}
