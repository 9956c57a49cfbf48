// A time limit for a blocking call that cannot look at the program's own
// flags: libcups' request loop (whose time-out starts again with every byte
// the server sends), or a write to a terminal that takes no output.
//
// While a bounded wait is open, its end (a one-shot timer) and a break or
// terminating signal (the terminal's handlers call CutBoundedWait) each
// interrupt the blocking system call (the handlers run without SA_RESTART)
// and shut the guarded socket down, so the call returns at once whatever the
// peer sends. One wait is open at a time; an inner Open joins the outer one.
#pragma once

#include <functional>
#include <string_view>

namespace console {

// Opens a wait of at most milliseconds; false (and nothing changed) when one
// is already open. When stops_count, a break or terminating signal that came
// before the wait ends it at once; the finishing steps of a stop pass false.
bool OpenBoundedWait(int milliseconds, bool stops_count);
void CloseBoundedWait();
// The socket to shut down when the wait is cut; -1 for none.
void GuardSocket(int fd);
// True once the time ran out or a stop signal came while the wait was open.
bool BoundedWaitOver();
// The same as an int that stays valid, for a library that polls a cancel
// flag of its own (httpConnect2).
int* BoundedWaitCancelFlag();
// Milliseconds left of the open wait, 0 when over or none is open.
int BoundedWaitLeft();
// True once a break or terminating signal came since the last clear (a new
// terminal, a new run).
bool StopSignalled();
void ClearStopSignalled();

// Writes all of bytes to fd, waiting while a pipe or terminal is full,
// until it is done, fd is gone, or give_up answers true (asked before every
// write); false only when it gave up.
bool WriteAllUnless(int fd, std::string_view bytes, const std::function<bool()>& give_up);

// Async-signal-safe: called by the handlers of the break and the
// terminating signals.
void CutBoundedWait();

// The real-time signal the timer sends; the terminal leaves it alone.
int BoundedWaitSignal();

}  // namespace console
