#pragma once
// No exception may cross the event loop: every handler runs inside Guarded,
// which shows what it raised as the application's error handler would (the
// message, the application title as caption, the error icon), after which
// the program goes on.
#include "platform/Platform.h"

#include <functional>

namespace lumarc {

// Runs the handler; returns false when it raised.
bool Guarded(IMessageBoxes& messages, QWidget* owner, const std::function<void()>& handler);

} // namespace lumarc
