#pragma once
// Hand-over of work from a worker thread to the user-interface thread.
// synchronize() blocks the worker until the call has run there; a wait on the
// user-interface thread for a worker keeps running the handed-over calls, so a
// worker that waits for a dialog or a dataset can always finish.

#include <functional>

namespace tamme::threads {

// Marks the calling thread as the user-interface thread (the main block does
// this once, after the application object exists).
void setUiThread();
bool isUiThread();

// Runs fn on the user-interface thread and waits for it. On that thread it
// runs fn at once. An exception thrown by fn is rethrown to the caller.
void synchronize(const std::function<void()>& fn);

// Runs every call handed over so far; called by the event loop and by waits.
void serveHandOvers();

// On the user-interface thread: waits until done() is true, serving hand-overs.
void waitServingUi(const std::function<bool()>& done);

}  // namespace tamme::threads
