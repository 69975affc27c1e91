#include "platform/QtPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>

namespace lumarc {

bool QtProcessStarter::StartDetached(const QString& program, const QStringList& arguments)
{
    const QString path = QDir::current().absoluteFilePath(program);
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return false;
    return QProcess::startDetached(path, arguments, QDir::currentPath());
}

QString QtApplication::ExeName() const { return QCoreApplication::applicationFilePath(); }

void QtApplication::Terminate()
{
    m_terminated = true;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

QtPlatform::QtPlatform() : QtPlatform(RegistryFileStore::DefaultPath()) {}

QtPlatform::QtPlatform(const QString& registryPath) : registry(registryPath) {}

Platform QtPlatform::platform()
{
    return Platform{messages, input, openDialog, folders, processes, application, registry, &gamepads};
}

} // namespace lumarc
