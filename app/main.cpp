// Lumarc's entry: the application object, the platform services, and the
// start-up of forms/main/Startup.
#include "core/AppIdentity.h"
#include "forms/main/Startup.h"
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QGuiApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QLatin1String(lumarc::kDesktopId));
    lumarc::QtPlatform services;
    lumarc::Platform platform = services.platform();
    return lumarc::RunLumarc(app, platform, QApplication::arguments().mid(1));
}
