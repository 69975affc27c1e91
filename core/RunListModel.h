#pragma once
// The kept runs as a table for the runs dialog, newest first: when each
// started, the command as run, how long it ran and how it ended. The dialog
// shows a run's details (RunDetailsText) and copies its command
// (RunCommandText) from Run(row).
#include "core/RunLog.h"

#include <QAbstractTableModel>
#include <QList>

namespace lumarc {

class RunListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { StartedColumn, CommandColumn, DurationColumn, EndColumn, ColumnCount };

    explicit RunListModel(QObject* parent = nullptr);

    // The runs as the log gives them, oldest first; shown newest first.
    void SetRuns(const QList<RunRecord>& runs);
    // Reads the log afresh; answers what RunLog::Runs says went wrong.
    QString Reload(const RunLog& log);
    // The run shown in the row.
    const RunRecord& Run(int row) const { return m_runs.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the texts above (a run with no end seen yet has no time);
    // tool tip: the whole command, and the whole end.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<RunRecord> m_runs; // newest first
};

} // namespace lumarc
