/*
 * Serves its own list of run records to a table view, one row a run, and makes the cell texts
 * afresh on each request. The list changes only in SetRuns, which Reload goes through too, so the
 * model reset surrounds every change.
 */
#include "core/RunListModel.h"

#include <algorithm>

namespace lumarc {

RunListModel::RunListModel(QObject* parent) : QAbstractTableModel(parent) {}

void RunListModel::SetRuns(const QList<RunRecord>& runs)
{
    beginResetModel();
    m_runs = runs;
    // Reversed within the reset, so that no view reads rows in the wrong order and Run(row)
    // matches the row shown.
    std::reverse(m_runs.begin(), m_runs.end());
    endResetModel();
}

QString RunListModel::Reload(const RunLog& log)
{
    QString error;
    // After a failed read the log gives no runs and the table is emptied; when some runs are
    // damaged, the others still show beside the error.
    SetRuns(log.Runs(&error));
    return error;
}

// The table is flat: a valid parent is a cell, and cells have no children.
int RunListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_runs.size()); }

int RunListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RunListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const RunRecord& run = m_runs.at(index.row());
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    case StartedColumn:
        return run.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case CommandColumn:
        return RunCommandText(run);
    case DurationColumn:
        return run.state == RunRecord::State::Running ? QString() : RunDurationText(run.durationMs);
    case EndColumn:
        return RunEndText(run);
    default:
        break;
    }
    return QVariant();
}

QVariant RunListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case StartedColumn:
        return QStringLiteral("Started");
    case CommandColumn:
        return QStringLiteral("Command");
    case DurationColumn:
        return QStringLiteral("Ran for");
    case EndColumn:
        return QStringLiteral("Ended");
    default:
        break;
    }
    return QVariant();
}

} // namespace lumarc
