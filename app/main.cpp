// Lumarc's entry: the application object, the platform services, and the
// start-up of forms/main/Startup.
#include "forms/main/Startup.h"
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QGuiApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lumarc.Lumarc"));
    lumarc::QtPlatform services;
    lumarc::Platform platform = services.platform();
    return lumarc::RunLumarc(app, platform, QApplication::arguments().mid(1));
}
