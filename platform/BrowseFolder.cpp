/*
 * Runs the modal folder chooser for a form and carries a path from a line edit into it and back.
 */
#include "platform/BrowseFolder.h"

#include <QFileInfo>
#include <QLineEdit>

namespace lumarc {

bool BrowseFolder::Execute(IFolderDialogs& dialogs, QWidget* owner)
{
    QString chosen;
    const bool confirmed = dialogs.Browse(
        owner, Title,
        [this](IFolderTree& tree) {
            if (OnInitialized)
                OnInitialized(*this, tree);
        },
        chosen);
    // On cancel Directory keeps its earlier path, so callers must go by the return value.
    if (confirmed)
        Directory = chosen;
    return confirmed;
}

void PickFolderForEdit(BrowseFolder& picker, IFolderDialogs& dialogs, QWidget* owner, QLineEdit* edit)
{
    const QString text = edit->text();
    if (!text.isEmpty() && QFileInfo(text).isDir())
        picker.RootDir = text;
    if (picker.Execute(dialogs, owner))
        edit->setText(picker.Directory);
}

} // namespace lumarc
