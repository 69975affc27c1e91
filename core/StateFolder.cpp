/*
 * Works out where the state folder lies and makes it on request. StateFolderPath only builds the
 * path, through XdgFolder, while EnsureStateFolder creates what is missing and answers with text,
 * empty on success.
 */
#include "core/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lumarc {

QString XdgFolder(const char* variable, const QString& homeDefault)
{
    const QString base = qEnvironmentVariable(variable);
    // A relative path in the variable is not to be used.
    return base.isEmpty() || QDir::isRelativePath(base) ? QDir::homePath() + u'/' + homeDefault : base;
}

QString StateFolderPath()
{
    return QDir::cleanPath(XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/Lumarc"));
}

QString EnsureStateFolder()
{
    const QString path = StateFolderPath();
    if (QFileInfo(path).isDir())
        return QString();
    // The parent is made separately, so that mode 0700 is asked for on the last folder alone.
    const QString parent = QFileInfo(path).path();
    if (!QDir().mkpath(parent))
        return QStringLiteral("The folder \"%1\" cannot be made.").arg(QDir::toNativeSeparators(parent));
    // EEXIST passes because something may have appeared since the first check; the test below then
    // tells a folder from a file.
    if (mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("The folder \"%1\" cannot be made: %2.")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
    if (!QFileInfo(path).isDir())
        return QStringLiteral("\"%1\" is not a folder.").arg(QDir::toNativeSeparators(path));
    return QString();
}

} // namespace lumarc
