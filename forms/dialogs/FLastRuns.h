#pragma once
// The Last Runs dialog (File > Last Runs...): the runs kept in the run log,
// newest first (core/RunListModel.h), and the details of the one selected:
// the command as it was run, when it started, how long it ran, how it ended,
// what it changed in KAVRO.CFG and the end of its output. Copy Command puts
// the selected run's command on the clipboard, quoted for a shell.
#include "core/RunLog.h"
#include "platform/Platform.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TLastRunsDialog;
}

namespace lumarc {

class RunListModel;

class TLastRunsDialog : public QDialog {
    Q_OBJECT

public:
    TLastRunsDialog(IMessageBoxes& messages, const RunLog& log, const QString& appTitle, QWidget* owner);
    ~TLastRunsDialog() override;

    // Where the handlers' errors are shown.
    IMessageBoxes& Messages() const { return m_messages; }
    const QString& ErrorCaption() const { return m_appTitle; }

    Ui::TLastRunsDialog& Form() const { return *ui; }
    RunListModel& Runs() const { return *m_model; }

    // Reads the log afresh, keeping the selected run selected (or the
    // newest when it is gone).
    void Reload();
    // Selects the run with the id; false when the log does not hold it.
    bool SelectRun(const QByteArray& id);
    // The row selected; -1 when none is.
    int SelectedRow() const;

    void CopyCommandButtonClick();

private:
    void ShowSelected();

    IMessageBoxes& m_messages;
    RunLog m_log;
    QString m_appTitle;
    std::unique_ptr<Ui::TLastRunsDialog> ui;
    RunListModel* m_model = nullptr;
};

} // namespace lumarc
