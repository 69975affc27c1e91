#include "forms/main/Startup.h"

#include "core/AppIdentity.h"
#include "core/LauncherUtils.h"
#include "core/TextRules.h"
#include "forms/StringTable.h"
#include "forms/main/FMain.h"
#include "platform/ErrorBoundary.h"
#include "platform/RegIniFile.h"
#include "widgets/AppFont.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cstdio>

namespace lumarc {

namespace {

bool IsFileArgument(const QString& argument) { return !argument.isEmpty() && QFileInfo(argument).isFile(); }

bool IsRemovalSwitch(const QString& argument) { return UpperText(argument) == u"-U"; }

// A word that starts with "-" is an option unless it names a file.
bool IsOtherOption(const QString& argument)
{
    return !IsRemovalSwitch(argument) && argument.startsWith(u'-') && !QFileInfo::exists(argument);
}

} // namespace

bool HasRemovalSwitch(const QStringList& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(), IsRemovalSwitch);
}

QStringList RomNames(const QStringList& arguments)
{
    QStringList names;
    for (const QString& argument : arguments)
        if (!IsRemovalSwitch(argument) && !IsOtherOption(argument))
            names << argument;
    return names;
}

QStringList UnknownOptions(const QStringList& arguments)
{
    QStringList options;
    for (const QString& argument : arguments)
        if (IsOtherOption(argument))
            options << argument;
    return options;
}

QString RomArgument(const QStringList& arguments)
{
    const QString first = RomNames(arguments).value(0);
    return IsFileArgument(first) ? QFileInfo(first).absoluteFilePath() : QString();
}

QStringList RomArgumentMessages(const QStringList& arguments)
{
    const QStringList names = RomNames(arguments);
    QStringList messages;
    if (!names.isEmpty() && !IsFileArgument(names.first()))
        messages << RomNotFoundText(names.first());
    if (names.size() > 1)
        messages << FmtLoadStr(StringId::TooManyRoms, names.at(1));
    return messages;
}

QString HandedOverRom(const QStringList& arguments)
{
    const QString rom = RomArgument(arguments);
    if (!rom.isEmpty())
        return rom;
    for (const QString& argument : arguments)
        if (!argument.isEmpty() && !argument.startsWith(u'-'))
            return QFileInfo(argument).absoluteFilePath();
    return QString();
}

bool RunRemovalPath(Platform& platform, const QString& appTitle)
{
    if (platform.messages.MessageBox(nullptr, LoadStr(StringId::DeleteRegistryKeys), appTitle,
                                     MsgButtons::YesNoDefaultNo, MsgIcon::None)
        != MsgResult::Yes)
        return false;
    bool removed = false;
    // A store that cannot be read or written is reported with its reason.
    const bool ran = Guarded(platform.messages, nullptr, appTitle,
                             [&] { removed = DeleteRegistryKey(platform.registry, RegistryKeyOf(appTitle)); });
    if (ran && !removed)
        platform.messages.MessageBox(nullptr, QString(), QString(), MsgButtons::Ok, MsgIcon::None);
    return true;
}

std::unique_ptr<TMainForm> CreateMainWindow(Platform& platform, LauncherUtils& state)
{
    auto form = std::make_unique<TMainForm>(platform, state);
    TMainForm* window = form.get();
    Guarded(platform.messages, window, state.AppTitle, [window] { window->FormCreate(); });
    if (!platform.application.Terminated() && !window->isVisible())
        window->show();
    return form;
}

int RunLumarc(QApplication& app, Platform& platform, const QStringList& arguments)
{
    LauncherUtils state;
    state.AppTitle = LoadStr(StringId::AppTitle);
    ApplyApplicationFont(app);
    for (const QString& option : UnknownOptions(arguments))
        std::fprintf(stderr, "lumarc: unknown option %s (lumarc --help lists the options)\n", qPrintable(option));
    if (HasRemovalSwitch(arguments) && RunRemovalPath(platform, state.AppTitle))
        return 0;

    const QString rom = RomArgument(arguments);
    if (platform.instance) {
        switch (platform.instance->ClaimOrHandOver(HandedOverRom(arguments))) {
        case ISingleInstance::Claim::First:
            break;
        case ISingleInstance::Claim::HandedOver:
            return 0;
        case ISingleInstance::Claim::Failed:
            platform.messages.ShowMessage(
                nullptr, QStringLiteral("%1 is running already but does not answer.").arg(QLatin1String(kAppName)));
            return 1;
        }
    }

    QApplication::setApplicationName(QLatin1String(kAppName));
    std::unique_ptr<TMainForm> form = CreateMainWindow(platform, state);
    int result = 0;
    if (!platform.application.Terminated()) {
        if (!rom.isEmpty())
            form->SetCurrentRom(rom);
        // Names that open nothing are said; the window is there all the same.
        for (const QString& message : RomArgumentMessages(arguments))
            platform.messages.MessageBox(form.get(), message, state.AppTitle, MsgButtons::Ok, MsgIcon::Warning);
    }
    // The window closed while a message was open (its box runs a loop of its
    // own): the run ends here, as the application's loop would wait for a
    // window that is gone.
    if (!platform.application.Terminated() && form->isVisible()) {
        if (platform.instance) {
            const QPointer<TMainForm> window = form.get();
            // Queued: the ROM comes from a connection's signal, and what the
            // window does with it (a box, with its own event loop) must not
            // run while the connection, which goes once it is closed, is
            // still inside that signal.
            platform.instance->SetReceiver([window](const QString& handed) {
                if (!window)
                    return;
                QMetaObject::invokeMethod(
                    window.data(),
                    [window, handed] {
                        if (window)
                            GuardedSlot(window.data(), [&window, &handed] { window->TakeHandedOverRom(handed); })();
                    },
                    Qt::QueuedConnection);
            });
        }
        result = app.exec();
        if (platform.instance)
            platform.instance->SetReceiver({});
    }
    // A run that ended without the window's close (start-up cancelled, the
    // application told to quit) writes back here; after a close this does
    // nothing.
    Guarded(platform.messages, form.get(), state.AppTitle, [&form] { form->FormDestroy(); });
    return result;
}

} // namespace lumarc
