// Lumarc's own settings in the registry, stored when they change: the
// emulator folder when it is taken, the favourites, the runner, the folder
// where the player last chose a file, the applied command line, and what the
// other parts of the window add. Start-up reads them (FMain.cpp); the end
// stores them once more, with the command-line edit's text.
#include "forms/main/FMain.h"

#include "core/AppIdentity.h"
#include "core/Errors.h"
#include "core/LauncherUtils.h"
#include "platform/RegIniFile.h"

#include <exception>

namespace lumarc {

void TMainForm::AddOwnSettings(std::function<void(TRegIniFile&)> write, std::function<void()> stored)
{
    m_ownSettings.push_back({std::move(write), std::move(stored)});
}

void TMainForm::StoreOwnSettings()
{
    if (m_registryUnreadable || m_destroyed)
        return;
    QString failure;
    try {
        WriteRegistrySettings(StoreFor::Change);
    } catch (const LumarcError& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    SayStoreFailure(failure, StoreFor::Change);
}

void TMainForm::SayStoreFailure(const QString& failure, StoreFor purpose)
{
    // One box for a failure that repeats: the next store tries again, and
    // says so only when it fails otherwise, or after one that worked.
    if (failure.isEmpty() || failure == m_storeFailureSaid) {
        m_storeFailureSaid = failure;
        return;
    }
    m_storeFailureSaid = failure;
    const QString text = purpose == StoreFor::End
        ? failure
        : failure + QStringLiteral("\n\nLumarc tries again at the next change of its settings, and when it closes.");
    m_platform.messages.MessageBox(this, text, m_state.AppTitle, MsgButtons::Ok, MsgIcon::Error);
}

void TMainForm::WriteRegistrySettings(StoreFor purpose)
{
    // An open Games window's state is stored as it stands, also when the
    // session ends with it open.
    TakeGamesWindowState();
    // Values that start-up never showed are left as they are stored, so an
    // interrupted start-up cannot wipe them.
    TRegIniFile registry(m_platform.registry, RegistryKeyOf(m_state.AppTitle));
    if (m_kavroDirShown)
        registry.WriteString(QString(), QStringLiteral("KavroDir"), m_takenKavroDir);
    const QString commandLine = purpose == StoreFor::End ? CommandLineText() : m_state.LauncherCmdLine;
    if (m_readCompleted)
        registry.WriteString(QString(), QStringLiteral("KavroCmdLine"), commandLine);
    if (m_kavroRunnerSet) // only a runner the user set: a stored one may not have been read
        registry.WriteString(QString(), QStringLiteral("KavroRunner"), m_state.KavroRunner);
    if (m_lastRomFolderSet)
        registry.WriteString(QString(), QStringLiteral("LastRomFolder"), m_lastRomFolder);
    if (m_favoritesRead || m_favoritesChanged) {
        const QString section = QStringLiteral("Favorites");
        const QStringList& favorites = m_state.FavoriteList;
        registry.WriteInteger(section, QStringLiteral("Count"), qint32(favorites.size()));
        for (qsizetype i = 0; i < favorites.size(); ++i)
            registry.WriteString(section, QString::number(i), favorites.at(i));
    }
    for (const OwnSettings& own : m_ownSettings)
        own.write(registry);
    registry.UpdateFile();
    if (m_readCompleted)
        m_storedCmdLine = commandLine;
    for (const OwnSettings& own : m_ownSettings)
        if (own.stored)
            own.stored();
}

} // namespace lumarc
