// What the internet client offers beyond the platform's own calls: a deadline for a whole answer, an abort
// that a window's Cancel can make, and the hook through which a waiting call lets window events run.
//
//     DWORD ms = 60000;
//     InternetSetOptionA(session, inet::kAnswerDeadlineOption, &ms, sizeof ms);
//     void ProgressWindow::cmdCancel_Click() { inet::AbortFetchesOnThisThread(); ... }
#pragma once
#include <windef.h>

namespace inet {

// An option of InternetSetOptionA (a DWORD of milliseconds; 0 or 0xFFFFFFFF:
// none): the longest a request may take from its send to the last byte of its answer, however steadily
// the bytes arrive. Inherited along the handles like the time-outs; the process default is 60 s. Past it
// the waiting call fails with ERROR_INTERNET_TIMEOUT.
constexpr DWORD kAnswerDeadlineOption = 0x4B450001;

// Ends every fetch started on the calling thread whose request handle is still open: the call waiting for
// it (HttpSendRequestA or InternetReadFile) returns FALSE at once with ERROR_INTERNET_OPERATION_CANCELLED,
// and every later read of that request fails the same way. Meant for a Cancel handler that runs while a
// fetch waits on the window thread; does nothing when no fetch is in progress.
void AbortFetchesOnThisThread();

// How a waiting call keeps the windows alive. The forms toolkit installs one when it is loaded.
struct EventPump {
    // True on the thread that owns the windows while an application exists.
    bool (*onWindowThread)();
    // Handles the window events that are waiting now, in the order they came, and returns.
    void (*runPending)();
};
// Replaces the pump; an empty one makes every wait the plain blocking one.
void SetEventPump(EventPump pump);

// Waits until `fd` is readable (data, end of file or an error) or `timeoutMs` has passed, the way a fetch
// waits: on the window thread in short slices with the waiting window events run between them, elsewhere
// blocking. True when `fd` became readable. The shell's wait for the desktop's opener uses it.
bool WaitReadable(int fd, int timeoutMs);

}  // namespace inet
