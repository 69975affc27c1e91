#include "forms/main/Startup.h"

#include "core/LauncherUtils.h"
#include "core/TextRules.h"
#include "forms/main/FMain.h"
#include "platform/AppFont.h"
#include "platform/ErrorBoundary.h"
#include "platform/RegIniFile.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <algorithm>

namespace lumarc {

using LauncherUtils::AppTitle;

bool HasRemovalSwitch(const QStringList& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const QString& argument) { return UpperText(argument).contains(u"-U"); });
}

bool RunRemovalPath(Platform& platform)
{
    if (platform.messages.MessageBox(nullptr, LoadStr(501), AppTitle, MsgButtons::YesNo, MsgIcon::None) != mrYes)
        return false;
    bool removed = false;
    // A store that cannot be read or written is reported with its reason.
    const bool ran = Guarded(platform.messages, nullptr, [&] {
        removed = DeleteRegistryKey(platform.registry, QStringLiteral("Software\\") + AppTitle);
    });
    if (ran && !removed)
        platform.messages.MessageBox(nullptr, QString(), QString(), MsgButtons::Ok, MsgIcon::None);
    return true;
}

std::unique_ptr<TMainForm> CreateMainWindow(Platform& platform)
{
    auto form = std::make_unique<TMainForm>(platform);
    TMainForm* window = form.get();
    Guarded(platform.messages, window, [window] { window->FormCreate(); });
    if (!platform.application.Terminated() && !window->isVisible())
        window->show();
    return form;
}

int RunLumarc(QApplication& app, Platform& platform, const QStringList& arguments)
{
    ApplyApplicationFont(app);
    AppTitle = LoadStr(100);
    if (HasRemovalSwitch(arguments) && RunRemovalPath(platform))
        return 0;

    QApplication::setApplicationName(QStringLiteral("Lumarc"));
    std::unique_ptr<TMainForm> form = CreateMainWindow(platform);
    int result = 0;
    if (!platform.application.Terminated())
        result = app.exec();
    form.reset(); // the destruction work writes the registry before the lists go
    return result;
}

} // namespace lumarc
