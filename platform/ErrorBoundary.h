#pragma once
// No exception may cross the event loop: every handler runs inside Guarded,
// which shows what it raised as the application's error handler would (the
// message, the caption given, the error icon), after which the program goes
// on.
#include "platform/Platform.h"

#include <functional>
#include <type_traits>

namespace lumarc {

// Runs the handler; returns false when it raised.
bool Guarded(IMessageBoxes& messages, QWidget* owner, const QString& caption, const std::function<void()>& handler);

// A slot for connect() that runs a handler of the form inside Guarded: a
// member function of the form (`GuardedSlot(this, &TMainForm::RunClick)`) or
// any callable without arguments. The form provides Messages() and
// ErrorCaption(); its errors are shown with the form as owner.
template <class Form, class Handler> auto GuardedSlot(Form* form, Handler handler)
{
    return [form, handler] {
        Guarded(form->Messages(), form, form->ErrorCaption(), [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>)
                (form->*handler)();
            else
                handler();
        });
    };
}

} // namespace lumarc
