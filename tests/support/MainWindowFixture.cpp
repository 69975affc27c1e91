#include "support/MainWindowFixture.h"

#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FGames.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/dialogs/FScanKey.h"
#include "forms/main/Startup.h"
#include "platform/ErrorBoundary.h"
#include "support/Files.h"
#include "widgets/AppFont.h"

#include <QApplication>
#include <QTest>

namespace lumarc::test {

MainWindow::MainWindow() : platform(scripted.platform()) {}

MainWindow::MainWindow(IProcessStarter& processes)
    : platform{scripted, scripted, scripted, scripted, processes, scripted, *scripted.registry}
{
}

MainWindow::~MainWindow() = default;

TMainForm& MainWindow::Build()
{
    form = std::make_unique<TMainForm>(platform, state);
    return *form;
}

TMainForm& MainWindow::Start()
{
    form = CreateMainWindow(platform, state);
    return *form;
}

bool MainWindow::Show()
{
    form->show();
    return QTest::qWaitForWindowExposed(form.get());
}

void MainWindow::End()
{
    if (!form)
        return;
    if (scripted.terminated)
        Guarded(platform.messages, form.get(), state.AppTitle, [this] { form->FormDestroy(); });
    else
        form->close();
    form.reset();
}

TMainForm& MainWindow::Restart()
{
    End();
    scripted.terminated = false;
    state = LauncherUtils();
    return Start();
}

void UseProgramFont(int desktopPixels)
{
    QFont desktop(QStringLiteral("Sans"));
    desktop.setPixelSize(desktopPixels);
    QApplication::setFont(desktop);
    ApplyApplicationFont(*qApp);
}

QString LumarcKey() { return QStringLiteral("Software\\Lumarc"); }

void StoreRegistryString(ScriptedPlatform& platform, const QString& keyPath, const QString& name, const QString& value)
{
    const std::unique_ptr<IRegistrySession> session = platform.registry->Open();
    session->WriteString(keyPath, name, value);
    session->Commit();
}

std::optional<QString> StoredRegistryString(ScriptedPlatform& platform, const QString& keyPath, const QString& name)
{
    return platform.registry->Open()->ReadString(keyPath, name);
}

void WriteRegistryFile(ScriptedPlatform& platform, const QByteArray& text)
{
    WriteAll(platform.RegistryFilePath(), text);
}

QByteArray RegistryFileBytes(ScriptedPlatform& platform) { return ReadAll(platform.RegistryFilePath()); }

ProgramWindow::ProgramWindow(const QString& name)
{
    if (name == u"main") {
        window = &main.Build();
        return;
    }
    if (name == u"favorites")
        dialog = std::make_unique<TFavoritesDialog>(main.platform, kAppTitle);
    else if (name == u"games")
        dialog = std::make_unique<TGamesDialog>(main.platform, kAppTitle);
    else if (name == u"location")
        dialog = std::make_unique<TKavroDirDialog>(main.platform, kAppTitle, nullptr);
    else if (name == u"keyboard")
        dialog = std::make_unique<TScanKeyDialog>(main.platform, kAppTitle, nullptr);
    else if (name == u"joystick")
        dialog = std::make_unique<TJoyMapDialog>(main.platform, kAppTitle, nullptr);
    else if (name == u"about")
        dialog = std::make_unique<TAboutBox>(nullptr);
    else
        qFatal("no window named %s", qPrintable(name));
    window = dialog.get();
}

} // namespace lumarc::test
