// The ROMs that later starts of Lumarc hand over to the running window.
#include "forms/main/FMain.h"

#include "core/LauncherUtils.h"
#include "forms/StringTable.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace lumarc {

void TMainForm::TakeHandedOverRom(const QString& path)
{
    m_handedOver << path;
    if (m_takingHandedOver)
        return; // the box about an earlier one is open; this one follows when it closes
    m_takingHandedOver = true;
    const QPointer<TMainForm> self = this;
    while (!m_handedOver.isEmpty()) {
        const QString rom = m_handedOver.takeFirst();
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        show();
        raise();
        activateWindow();
        if (rom.isEmpty())
            continue;
        const QString refused = RomRefusedText(rom, true);
        if (refused.isEmpty()) {
            SetCurrentRom(rom);
            continue;
        }
        // The box runs an event loop of its own: the window may be gone
        // when it returns.
        try {
            m_platform.messages.ShowMessage(this, refused);
        } catch (...) {
            if (self)
                m_takingHandedOver = false; // the next hand-over is taken as usual
            throw;
        }
        if (!self)
            return;
    }
    m_takingHandedOver = false;
}

} // namespace lumarc
