// Files and folders dropped on the window from other programs: a file is
// chosen as the ROM, as "Open ROM..." would choose it; a folder dropped on
// one of the directory edits of the General page fills that edit.
#include "forms/main/FMain.h"

#include "core/DroppedPaths.h"
#include "forms/pages/GeneralPage.h"
#include "platform/ErrorBoundary.h"
#include "widgets/UrlDropTarget.h"

#include <QLineEdit>

namespace lumarc {

void TMainForm::ConnectDropHandlers()
{
    const QList<QLineEdit*> folderEdits = m_general->FolderEdits();
    // The other edit boxes (the command line, the spinners' numbers) would
    // take a dropped file as the text of its URL; the file goes on to the
    // window instead, and so does a file dropped on a directory edit.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (!folderEdits.contains(edit))
            UrlDropTarget::PassToParent(edit);
    }
    for (QLineEdit* edit : folderEdits) {
        UrlDropTarget::Install(edit, &LocalFolders, GuardedSlot(this, [this, edit](const QStringList& folders) {
                                   DirEditDragDrop(edit, folders.first());
                               }));
    }
    UrlDropTarget::Install(this, &LocalFiles, GuardedSlot(this, &TMainForm::FormDragDrop));
}

void TMainForm::FormDragDrop(const QStringList& files)
{
    if (!files.isEmpty())
        SetCurrentRom(files.first());
}

void TMainForm::DirEditDragDrop(QLineEdit* edit, const QString& folder)
{
    // Typed over the old text, so that Undo brings it back.
    edit->selectAll();
    edit->insert(folder);
    edit->setFocus();
    if (edit == KavroDirEdit())
        KavroDirChanged(); // the pages show the new folder's KAVRO.CFG
}

} // namespace lumarc
