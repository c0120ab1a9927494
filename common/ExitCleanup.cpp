#include "common/ExitCleanup.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace lumora {

namespace {

constexpr int SlotCount = 32;
constexpr size_t MaxPathBytes = 4096;

// Free -> Claimed (being filled by its owner) -> Live (read by the handler).
enum SlotState : int { Free = 0, Claimed = 1, Live = 2 };

struct Slot {
    std::atomic<int> state{Free};
    pid_t owner = 0; // a child forked meanwhile leaves its parent's files alone
    char path[MaxPathBytes];
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");

Slot slots[SlotCount];
// The process that last failed to register a path (0: none did).
std::atomic<pid_t> uncoveredOwner{0};

constexpr int ExitSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveLiveFilesAndEnd(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == Live && slot.owner == ::getpid())
            ::unlink(slot.path);
    // SA_RESETHAND has put the default action back and SA_NODEFER leaves the
    // signal unblocked, so this ends the process the way the signal would have.
    ::raise(signal);
    errno = savedErrno;
}

// Checked on every registration, so a program that sets a signal back to its
// default action later is covered again.
void InstallHandlers() {
    for (int signal : ExitSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveLiveFilesAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

bool ExitCleanupEntry::Register(const std::string& path) noexcept {
    Unregister();
    if (path.empty()) return false;
    if (path.size() >= MaxPathBytes || path.find('\0') != std::string::npos) {
        uncoveredOwner.store(::getpid());
        return false;
    }
    InstallHandlers();
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Claimed, std::memory_order_acquire))
            continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].owner = ::getpid();
        slots[i].state.store(Live, std::memory_order_release);
        slot_ = i;
        return true;
    }
    uncoveredOwner.store(::getpid());
    return false;
}

void RemoveRegisteredFilesAndExit(int status) {
    if (uncoveredOwner.load() == ::getpid()) return;
    std::fflush(nullptr);
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == Live && slot.owner == ::getpid())
            ::unlink(slot.path);
    ::_exit(status);
}

void ExitCleanupEntry::Unregister() noexcept {
    if (slot_ < 0) return;
    slots[slot_].state.store(Free, std::memory_order_release);
    slot_ = -1;
}

ExitSignalsBlocked::ExitSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (int signal : ExitSignals)
        sigaddset(&block, signal);
    ::pthread_sigmask(SIG_BLOCK, &block, &previous_);
}

ExitSignalsBlocked::~ExitSignalsBlocked() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace lumora
