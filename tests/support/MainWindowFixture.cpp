#include "support/MainWindowFixture.h"

#include "widgets/AppFont.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace lumarc::test {

void UseProgramFont()
{
    ApplyApplicationFont(*qApp);
}

QString LumarcKey()
{
    return QStringLiteral("Software\\Lumarc");
}

void StoreRegistryString(ScriptedPlatform& platform, const QString& keyPath, const QString& name,
                         const QString& value)
{
    const std::unique_ptr<IRegistrySession> session = platform.registry->Open();
    session->WriteString(keyPath, name, value);
    session->Commit();
}

std::optional<QString> StoredRegistryString(ScriptedPlatform& platform, const QString& keyPath,
                                            const QString& name)
{
    return platform.registry->Open()->ReadString(keyPath, name);
}

void WriteRegistryFile(ScriptedPlatform& platform, const QByteArray& text)
{
    const QString path = platform.RegistryFilePath();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write the registry file %s", qPrintable(path));
}

namespace {
void Poll(const std::function<void(QWidget*)>& act, QDeadlineTimer deadline)
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        act(modal);
        return;
    }
    if (deadline.hasExpired()) {
        qWarning("no modal dialog was shown");
        return;
    }
    QTimer::singleShot(10, [act, deadline] { Poll(act, deadline); });
}
} // namespace

void WhenModalShown(const std::function<void(QWidget*)>& act)
{
    const QDeadlineTimer deadline(5000);
    QTimer::singleShot(0, [act, deadline] { Poll(act, deadline); });
}

} // namespace lumarc::test
