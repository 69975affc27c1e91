/*
 * Lists the logged runs and shows the details of the selected one. The list's selection is the
 * state the rest follows: a change of it runs ShowSelected, which sets both the details text and
 * whether Copy Command can be pressed. Reload replaces the rows, finds the earlier selection again
 * by its id and then refreshes the details itself.
 */
#include "forms/dialogs/FLastRuns.h"

#include "core/RunListModel.h"
#include "platform/ErrorBoundary.h"
#include "ui_FLastRuns.h"
#include "widgets/AccessKeys.h"
#include "widgets/AppFont.h"
#include "widgets/NormalState.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace lumarc {

TLastRunsDialog::TLastRunsDialog(IMessageBoxes& messages, const RunLog& log, const QString& appTitle, QWidget* owner)
    : QDialog(owner),
      m_messages(messages),
      m_log(log),
      m_appTitle(appTitle),
      ui(std::make_unique<Ui::TLastRunsDialog>()),
      m_model(new RunListModel(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    RefuseLargeStates(this);

    // The list and the details take the room they are designed with,
    // grown with the text as the windows are.
    for (QWidget* area : {static_cast<QWidget*>(ui->RunList), static_cast<QWidget*>(ui->RunDetails)})
        area->setFixedSize(TextScaled(area->minimumSize()));
    // The model goes in before the header and the selection are set up: it gives the header its
    // columns, and setModel gives the view a new selection model, which the connection below
    // needs.
    ui->RunList->setModel(m_model);
    ui->RunList->verticalHeader()->hide();
    QHeaderView* header = ui->RunList->horizontalHeader();
    header->setHighlightSections(false);
    // This mode applies to all columns, so it comes before the Command column's own; the other way
    // round it would undo the stretch.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(RunListModel::CommandColumn, QHeaderView::Stretch);
    // The output is a program's: its columns line up in a fixed font.
    QFont fixed(QStringLiteral("Liberation Mono"));
    fixed.setStyleHint(QFont::Monospace);
    // QFontInfo gives the size really used, in pixels, also when the dialog's font was set in
    // points and its own pixelSize() is -1.
    fixed.setPixelSize(QFontInfo(font()).pixelSize());
    ui->RunDetails->setFont(fixed);

    connect(ui->RunList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            GuardedSlot(this, &TLastRunsDialog::ShowSelected));
    connect(ui->CopyCommandButton, &QPushButton::clicked, this,
            GuardedSlot(this, &TLastRunsDialog::CopyCommandButtonClick));
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    Reload();
    ui->RunList->setFocus();
    AccessKeys::MarkAsData(ui->ProblemLabel); // names the log file
    new AccessKeys(this);
    adjustSize(); // the size the layout fixes, before the dialog is shown
}

TLastRunsDialog::~TLastRunsDialog() = default;

void TLastRunsDialog::Reload()
{
    const int selected = SelectedRow();
    // The id is taken before the reload because rows move: with the newest run first, one more
    // start puts the run of row 0 in row 1.
    const QByteArray id = selected >= 0 ? m_model->Run(selected).id : QByteArray();
    const QString problem = m_model->Reload(m_log);
    ui->ProblemLabel->setText(problem);
    ui->ProblemLabel->setVisible(!problem.isEmpty());
    if (id.isEmpty() || !SelectRun(id)) {
        if (m_model->rowCount() > 0)
            ui->RunList->selectRow(0);
    }
    // Called outright, since no selection signal comes when the selection stays as it was, as with
    // a list that is empty before and after.
    ShowSelected();
}

bool TLastRunsDialog::SelectRun(const QByteArray& id)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->Run(row).id == id) {
            ui->RunList->selectRow(row);
            return true;
        }
    }
    return false;
}

int TLastRunsDialog::SelectedRow() const
{
    const QModelIndexList rows = ui->RunList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TLastRunsDialog::ShowSelected()
{
    const int row = SelectedRow();
    ui->CopyCommandButton->setEnabled(row >= 0);
    if (row < 0) {
        ui->RunDetails->setPlainText(m_model->rowCount() == 0
                                         ? QStringLiteral("No run kept yet: every start of KAVRO.EXE is kept here.")
                                         : QString());
        return;
    }
    ui->RunDetails->setPlainText(RunDetailsText(m_model->Run(row)));
}

void TLastRunsDialog::CopyCommandButtonClick()
{
    const int row = SelectedRow();
    // Checked here too, as the method is public and can be called without the button.
    if (row >= 0)
        QGuiApplication::clipboard()->setText(RunCommandText(m_model->Run(row)));
}

} // namespace lumarc
