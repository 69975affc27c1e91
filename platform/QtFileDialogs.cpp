#include "platform/QtPlatform.h"

#include "platform/OwnedDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace lumarc {

namespace {

QString AnyCasePattern(const QString& pattern)
{
    QString result;
    for (QChar c : pattern) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (c.isLetter() && lower != upper)
            result += u'[' + lower + upper + u']';
        else
            result += c;
    }
    return result;
}

// The folder chooser while it is open.
class FolderTree final : public IFolderTree {
public:
    FolderTree(QFileDialog& dialog, IMessageBoxes& messages) : m_dialog(dialog), m_messages(messages) {}

    void SelectPath(const QString& path) override
    {
        if (path.isEmpty())
            return; // nothing to select: the initial folder stays selected
        const QFileInfo info(path);
        if (!info.isDir()) {
            m_messages.ShowMessage(&m_dialog, QStringLiteral("Dir <") + path + QStringLiteral("> not Found"));
            return;
        }
        const QString folder = QDir::cleanPath(info.absoluteFilePath());
        const QFileInfo cleaned(folder);
        if (cleaned.isRoot())
            m_dialog.setDirectory(folder);
        else
            m_dialog.selectFile(folder); // opens the parent with the folder selected
    }

private:
    QFileDialog& m_dialog;
    IMessageBoxes& m_messages;
};

} // namespace

QString CaseInsensitiveFilter(const QString& filter)
{
    static const QRegularExpression withPatterns(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = withPatterns.match(filter);
    const QString description = match.hasMatch() ? match.captured(1) : QString();
    const QString patterns = match.hasMatch() ? match.captured(2) : filter;
    QStringList converted;
    for (const QString& pattern : patterns.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts))
        converted << AnyCasePattern(pattern);
    const QString list = converted.join(u' ');
    // The patterns as written stay in the description; the dialog hides only
    // the last group, the converted one.
    return match.hasMatch() ? description + u'(' + patterns.trimmed() + QStringLiteral(") (") + list + u')' : list;
}

namespace {

// The open dialog with the options, starting at the file name (or in the
// options' folder); the files chosen, none when it was cancelled.
QStringList RunOpenDialog(QWidget* owner, const OpenDialogOptions& options, const QString& fileName,
                          QFileDialog::FileMode mode)
{
    // The desktop's own dialog where the platform theme offers one (a
    // portal's among them), Qt's own elsewhere.
    OwnedDialog<QFileDialog> dialog(owner, options.title);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(mode);
    QStringList filters;
    for (const QString& filter : options.filters)
        filters << CaseInsensitiveFilter(filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        dialog->selectNameFilter(filters.value(options.filterIndex, filters.first()));
    }
    if (fileName.isEmpty())
        dialog->setDirectory(options.folder.isEmpty() ? QDir::homePath() : options.folder);
    else
        dialog->selectFile(QFileInfo(fileName).absoluteFilePath());
    // Its loop may have deleted the owner, and the dialog with it.
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return {};
    return dialog->selectedFiles();
}

} // namespace

bool QtFileOpenDialog::Execute(QWidget* owner, const OpenDialogOptions& options, QString& fileName)
{
    const QStringList files = RunOpenDialog(owner, options, fileName,
                                            options.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (files.isEmpty())
        return false;
    fileName = files.first();
    return true;
}

bool QtFileOpenDialog::ExecuteMultiple(QWidget* owner, const OpenDialogOptions& options, const QString& fileName,
                                       QStringList& chosen)
{
    const QStringList files = RunOpenDialog(owner, options, fileName, QFileDialog::ExistingFiles);
    if (files.isEmpty())
        return false;
    chosen = files;
    return true;
}

QtFolderDialogs::QtFolderDialogs(IMessageBoxes& messages) : m_messages(messages) {}

bool QtFolderDialogs::Browse(QWidget* owner, const QString& title,
                             const std::function<void(IFolderTree&)>& onInitialized, QString& chosen)
{
    OwnedDialog<QFileDialog> dialog(owner, title); // the desktop's own where there is one, as above
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory); // only existing directories can be confirmed
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(QDir::homePath());
    // Open first, then let the program select its folder before the user
    // can act: no events are handled between the two.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    FolderTree tree(*dialog, m_messages);
    if (onInitialized)
        onInitialized(tree);
    // Its loop may have deleted the owner, and the dialog with it (a
    // message of SelectPath runs a loop too).
    if (!dialog || dialog->exec() != QDialog::Accepted || !dialog)
        return false;
    const QStringList folders = dialog->selectedFiles();
    if (folders.isEmpty() || !QFileInfo(folders.first()).isDir())
        return false;
    chosen = folders.first();
    return true;
}

} // namespace lumarc
