/*
 * Turns the Games window's settings into named strings and back. Both directions share the
 * comma-separated number format and the names in kSortNames, so a change to either must suit both.
 * Writing checks no ranges; reading checks each value by itself, so a bad one does not spoil the
 * others.
 */
#include "core/GamesWindowSettings.h"

#include <optional>

namespace lumarc {

namespace {

// Indexed by the position in settings.sorts, so the order must match and each element there needs
// a name.
const char* const kSortNames[] = {"SortAll", "SortFavorites", "SortRecent"};

// Decimal numbers separated by commas; nullopt when any is not one.
std::optional<QList<int>> Numbers(const QString& text)
{
    QList<int> numbers;
    // Blank text is an empty list, not a failure: split would give one empty part, which toInt
    // refuses.
    if (text.trimmed().isEmpty())
        return numbers;
    for (const QString& part : text.split(u',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        numbers << n;
    }
    return numbers;
}

QString Joined(const QList<int>& numbers)
{
    QStringList parts;
    for (const int n : numbers)
        parts << QString::number(n);
    return parts.join(u',');
}

constexpr int kLeast = 1;
constexpr int kMost = 20000;

} // namespace

QList<QPair<QString, QString>> GamesWindowValues(const GamesWindowSettings& settings)
{
    QList<QPair<QString, QString>> values;
    if (settings.size.isValid())
        values.append({QStringLiteral("Size"), Joined({settings.size.width(), settings.size.height()})});
    if (!settings.columnWidths.isEmpty())
        values.append({QStringLiteral("Columns"), Joined(settings.columnWidths)});
    for (size_t view = 0; view < settings.sorts.size(); ++view) {
        const GamesSort& sort = settings.sorts[view];
        values.append({QLatin1String(kSortNames[view]), Joined({sort.column, int(sort.order)})});
    }
    return values;
}

GamesWindowSettings GamesWindowFromValues(const std::function<QString(const QString& name)>& value, int columnCount)
{
    GamesWindowSettings settings;
    const auto inRange = [](int n) { return n >= kLeast && n <= kMost; };
    if (const auto size = Numbers(value(QStringLiteral("Size")));
        size && size->size() == 2 && inRange(size->at(0)) && inRange(size->at(1)))
        settings.size = QSize(size->at(0), size->at(1));
    if (const auto widths = Numbers(value(QStringLiteral("Columns")))) {
        for (qsizetype i = 0; i < widths->size() && i < columnCount; ++i) {
            // Widths belong to columns by position, so reading stops at the first bad one:
            // "22,0,90" keeps 22 alone, and 90 does not slide into column 1.
            if (!inRange(widths->at(i)))
                break;
            settings.columnWidths << widths->at(i);
        }
    }
    for (size_t view = 0; view < settings.sorts.size(); ++view) {
        const auto sort = Numbers(value(QLatin1String(kSortNames[view])));
        // With 7 columns "6,1" is taken, while "7,0" leaves the view's default sort.
        if (sort && sort->size() == 2 && sort->at(0) >= -1 && sort->at(0) < columnCount
            && (sort->at(1) == Qt::AscendingOrder || sort->at(1) == Qt::DescendingOrder))
            settings.sorts[view] = GamesSort{sort->at(0), Qt::SortOrder(sort->at(1))};
    }
    return settings;
}

} // namespace lumarc
