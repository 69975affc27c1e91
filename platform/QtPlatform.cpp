/*
 * Hands the forms the services a QtPlatform owns, as references and pointers, so it must outlive
 * every Platform taken from it.
 */
#include "platform/QtPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace lumarc {

QString QtApplication::ExeName() const { return QCoreApplication::applicationFilePath(); }

void QtApplication::Terminate()
{
    m_terminated = true;
    // Queued, so a call made before the event loop runs still ends it, where a direct quit would
    // be lost.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

QtPlatform::QtPlatform() : QtPlatform(RegistryFileStore::DefaultPath()) {}

QtPlatform::QtPlatform(const QString& registryPath) : registry(registryPath) {}

Platform QtPlatform::platform()
{
    return Platform{messages,    input,    openDialog, folders,   processes,
                    application, registry, &gamepads,  &instance, &sessionEnd};
}

} // namespace lumarc
