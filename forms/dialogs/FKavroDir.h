#pragma once
// The emulator location dialog: asks for the directory that holds KAVRO.EXE
// and KAVRO.CFG. Whatever its edit holds on OK is the answer; nothing is
// checked.
#include "platform/BrowseFolder.h"
#include "platform/Platform.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TKavroDirDialog;
}

namespace lumarc {

class TKavroDirDialog : public QDialog {
    Q_OBJECT

public:
    TKavroDirDialog(Platform& platform, const QString& appTitle, QWidget* owner);
    ~TKavroDirDialog() override;

    // Where the handlers' errors are shown.
    IMessageBoxes& Messages() const { return m_platform.messages; }
    const QString& ErrorCaption() const { return m_appTitle; }

    Ui::TKavroDirDialog& Form() const { return *ui; }
    QString Directory() const;
    void SetDirectory(const QString& directory);

    void BrowseButtonClick();
    void BrowseFolderInitialized(BrowseFolder& picker, IFolderTree& tree);

private:
    Platform& m_platform;
    QString m_appTitle;
    std::unique_ptr<Ui::TKavroDirDialog> ui;
    BrowseFolder m_browseFolder; // new with every dialog, so RootDir starts empty
};

} // namespace lumarc
