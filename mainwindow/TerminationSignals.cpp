/*
 * Turns the three termination signals into the received Qt signal through a pipe. The constructor
 * opens a non-blocking pipe, hands its write end to OnSignal through writeEnd, and installs
 * OnSignal, keeping the handlers found in previous_. readPending drains the read end when the
 * notifier fires. The destructor puts previous_ back, so ignoreFromNowOn, which overwrites
 * previous_, leaves the signals ignored once the object is gone.
 */
#include "mainwindow/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include <QSocketNotifier>

namespace stowlark {

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// Stays -1 while no pipe is open, and then the handler writes nothing.
volatile sig_atomic_t writeEnd = -1;

// Nothing but write() may run here; a full pipe already holds a signal to act on.
void OnSignal(int signalNumber) {
    // write may change errno, so the interrupted code gets its own value back.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeEnd >= 0) {
        // With the pipe non-blocking, a full pipe makes write fail at once instead of hanging
        // inside the handler.
        const ssize_t written = ::write(writeEnd, &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    // On failure pipe_ stays {-1, -1}: no handler or notifier is installed, and the destructor
    // returns at once.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], &action, &previous_[i]);
}

TTerminationSignals::~TTerminationSignals() {
    if (pipe_[0] < 0) return;
    for (size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], &previous_[i], nullptr);
    writeEnd = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TTerminationSignals::ignoreFromNowOn() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(Signals); ++i) {
        // While the object lives, its handler still reports signals; the ignore takes hold when
        // the destructor restores previous_.
        previous_[i] = ignore;
        // Without a pipe no handler was installed.
        if (pipe_[0] < 0) ::sigaction(Signals[i], &ignore, nullptr);
    }
}

void TTerminationSignals::readPending() {
    unsigned char bytes[16];
    ssize_t n;
    // The non-blocking read returns -1 once the pipe is empty, which ends the loop.
    while ((n = ::read(pipe_[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i) emit received(bytes[i]);
}

}  // namespace stowlark
