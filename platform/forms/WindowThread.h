// The thread that owns the windows (the thread of the toolkit's application), for code that must not
// include the toolkit: asking whether this is it, and handing it work to run from its event loop.
#pragma once
#include <functional>

namespace forms {

// True when the toolkit's application exists.
bool HasWindowThread();
// True on the thread of the toolkit's application; false on any other and while there is no application.
bool IsWindowThread();
// Queues `Work` to run on the window thread from its event loop, after what is queued already. False when
// there is no application: `Work` is dropped (released on this thread).
bool PostToWindowThread(std::function<void()> Work);

}  // namespace forms
