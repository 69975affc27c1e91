#pragma once
// The folder picker component that a form owns: its title, the folder to
// pre-select (RootDir) and the initialisation event, over the platform's
// modal folder chooser.
#include "platform/Platform.h"

#include <QString>
#include <functional>

class QLineEdit;

namespace lumarc {

class BrowseFolder {
public:
    QString Title = QStringLiteral("Choose a directory:");
    QString RootDir;   // written by PickFolderForEdit, never cleared
    QString Directory; // the chosen path after Execute returned true
    // Raised once the chooser is open; the forms select RootDir in it.
    std::function<void(BrowseFolder&, IFolderTree&)> OnInitialized;

    // Shows the chooser modally; true when a folder was confirmed.
    bool Execute(IFolderDialogs& dialogs, QWidget* owner);
};

// Pick folder for edit E: takes E's text into RootDir when it names an
// existing directory, shows the picker, and on OK puts the chosen path into
// E exactly as the picker returned it.
void PickFolderForEdit(BrowseFolder& picker, IFolderDialogs& dialogs, QWidget* owner, QLineEdit* edit);

} // namespace lumarc
