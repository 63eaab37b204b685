#pragma once
// The application object's exception report: an exception that nobody else handles is
// shown with its message and the program goes on. And the end of the program that the
// system asks for with a signal.
#include <exception>
#include <functional>

class TObject;

namespace Application {

// Shows E's message in the exception report box (or hands it to the installed hook);
// an EAbort is silent and reaches neither.
void HandleException(TObject* Sender, const std::exception& E);
// Same, for the exception being handled in the current catch block.
void HandleCurrentException(TObject* Sender);

using TExceptionHook = std::function<void(TObject* Sender, const std::exception& E)>;
// Tests replace the report; an empty hook restores the box. Returns the previous hook.
TExceptionHook SetExceptionHook(TExceptionHook Hook);

// Has SIGTERM and SIGHUP (logout, shutdown, "systemctl stop", kill) run Close on the
// user-interface thread, from whatever event loop runs when the signal comes, in place of
// ending the process on the spot. Called once, after the application object is made; when
// the signals cannot be taken over they keep their default action.
void CloseOnTerminationSignals(std::function<void()> Close);

} // namespace Application
