/*
 * Runs a handler and turns the exceptions it throws into an error box and a false result, with a
 * separate try around the box itself.
 */
#include "platform/ErrorBoundary.h"

#include "core/Errors.h"

#include <exception>
#include <new>

namespace lumarc {

namespace {
void Report(IMessageBoxes& messages, QWidget* owner, const QString& caption, const QString& text)
{
    try {
        messages.MessageBox(owner, text, caption, MsgButtons::Ok, MsgIcon::Error);
    } catch (...) {
        // Showing the error failed too; there is nothing left to tell it with.
    }
}
} // namespace

bool Guarded(IMessageBoxes& messages, QWidget* owner, const QString& caption, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const LumarcError& e) {
        Report(messages, owner, caption, e.Message());
    } catch (const std::bad_alloc&) {
        // This clause has to stand before the one for std::exception, the base class of
        // std::bad_alloc, which would otherwise catch it and show the library's what() text.
        Report(messages, owner, caption, QStringLiteral("There was not enough memory to finish what was asked."));
    } catch (const std::exception& e) {
        Report(messages, owner, caption, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Report(messages, owner, caption, QStringLiteral("An unexpected error occurred."));
    }
    return false;
}

} // namespace lumarc
