#pragma once
// No exception may cross the event loop: every handler runs inside Guarded,
// which shows what it raised as the application's error handler would (the
// message, the caption given, the error icon), after which the program goes
// on.
#include "platform/Platform.h"

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace lumarc {

// Runs the handler; returns false when it raised.
bool Guarded(IMessageBoxes& messages, QWidget* owner, const QString& caption, const std::function<void()>& handler);

// A handler that can take the arguments: a member function of the form, or
// any other callable.
template <class Form, class Handler, class... Args>
concept HandlerFor = (std::is_member_function_pointer_v<Handler> && std::invocable<const Handler&, Form*, Args...>)
    || (!std::is_member_function_pointer_v<Handler> && std::invocable<const Handler&, Args...>);

// A slot for connect() that runs a handler of the form inside Guarded: a
// member function of the form (`GuardedSlot(this, &TMainForm::RunClick)`) or
// any callable. The signal's arguments go on to the handler, as many of them
// as it takes, as a slot would take them; the whole handler runs guarded.
// The form provides Messages() and ErrorCaption(); its errors are shown with
// the form as owner.
template <class Form, class Handler> auto GuardedSlot(Form* form, Handler handler)
{
    // clang-format 14 cannot lay out the requires clause of a lambda.
    // clang-format off
    return [form, handler](auto&&... args) -> void
               requires HandlerFor<Form, Handler, decltype(args)...>
    {
        // clang-format on
        Guarded(form->Messages(), form, form->ErrorCaption(), [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>)
                std::invoke(handler, form, std::forward<decltype(args)>(args)...);
            else
                std::invoke(handler, std::forward<decltype(args)>(args)...);
        });
    };
}

} // namespace lumarc
