#include "console/bounded_wait.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace console {
namespace {

using Clock = std::chrono::steady_clock;

// Belongs to the process, like the installed device: no program reset
// touches it. The flags are what the handlers write.
struct BoundedWaitState {
  volatile sig_atomic_t Open;
  volatile sig_atomic_t Over;  // handed out as an int cancel flag
  volatile sig_atomic_t Socket;
  volatile sig_atomic_t StopSeen;
  bool HandlerSet;
  bool TimerMade;  // for the open wait
  timer_t Timer;
  Clock::time_point End;
};
BoundedWaitState waitState{0, 0, -1, 0, false, false, {}, {}};

static_assert(sizeof(sig_atomic_t) == sizeof(int), "the cancel flag is read as an int");

void EndWait() {
  waitState.Over = 1;
  const int fd = waitState.Socket;
  if (fd >= 0) {
    const int saved_errno = errno;
    shutdown(fd, SHUT_RDWR);
    errno = saved_errno;
  }
}

void OnTimeUp(int) {
  if (waitState.Open) EndWait();
}

// The timer's signal goes to the thread that waits, and interrupts what it
// blocks in (the handler runs without SA_RESTART).
void ArmTimer(int milliseconds) {
  if (!waitState.HandlerSet) {
    struct sigaction action {};
    action.sa_handler = OnTimeUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(BoundedWaitSignal(), &action, nullptr) != 0) return;
    waitState.HandlerSet = true;
  }
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = BoundedWaitSignal();
  event._sigev_un._tid = gettid();  // sigev_notify_thread_id, not named by this C library
  if (timer_create(CLOCK_MONOTONIC, &event, &waitState.Timer) != 0) return;
  waitState.TimerMade = true;
  itimerspec when{};
  when.it_value.tv_sec = milliseconds / 1000;
  when.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  if (milliseconds <= 0) when.it_value.tv_nsec = 1;  // at once; zero would disarm
  timer_settime(waitState.Timer, 0, &when, nullptr);
}

void DisarmTimer() {
  if (!waitState.TimerMade) return;
  timer_delete(waitState.Timer);
  waitState.TimerMade = false;
}

}  // namespace

int BoundedWaitSignal() { return SIGRTMIN; }

bool OpenBoundedWait(int milliseconds, bool stops_count) {
  if (waitState.Open) return false;
  waitState.Over = 0;
  waitState.Socket = -1;
  waitState.End = Clock::now() + std::chrono::milliseconds(milliseconds);
  waitState.Open = 1;
  // Set after Open, so a signal between the two is seen one way or the other.
  if (stops_count && waitState.StopSeen) waitState.Over = 1;
  ArmTimer(milliseconds);
  return true;
}

void CloseBoundedWait() {
  DisarmTimer();
  waitState.Open = 0;
  waitState.Socket = -1;
}

void GuardSocket(int fd) {
  waitState.Socket = fd;
  // Cut before the socket was known: the call on it must not wait either.
  if (waitState.Open && waitState.Over && fd >= 0) shutdown(fd, SHUT_RDWR);
}

bool BoundedWaitOver() {
  if (!waitState.Open) return false;
  if (!waitState.Over && Clock::now() >= waitState.End) EndWait();
  return waitState.Over != 0;
}

int* BoundedWaitCancelFlag() { return const_cast<int*>(&waitState.Over); }

int BoundedWaitLeft() {
  if (BoundedWaitOver() || !waitState.Open) return 0;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(waitState.End - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool StopSignalled() { return waitState.StopSeen != 0; }
void ClearStopSignalled() { waitState.StopSeen = 0; }

void CutBoundedWait() {
  waitState.StopSeen = 1;
  if (waitState.Open) EndWait();
}

bool WriteAllUnless(int fd, std::string_view bytes, const std::function<bool()>& give_up) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (give_up()) return false;
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd pfd{fd, POLLOUT, 0};
      poll(&pfd, 1, 100);
    } else {
      break;  // fd is gone or closed; nothing more can be written
    }
  }
  return true;
}

}  // namespace console
