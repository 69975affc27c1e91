#include "widgets/LiveLine.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace lumarc {

namespace {

class LiveLineAccessible : public QAccessibleWidget {
public:
    explicit LiveLineAccessible(QWidget* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* line = static_cast<const QLabel*>(widget());
        if (t == QAccessible::Name && line->accessibleName().isEmpty())
            return line->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* LiveLineFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("lumarc::LiveLine") && object && object->isWidgetType())
        return new LiveLineAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

LiveLine::LiveLine(QWidget* parent) : QLabel(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(LiveLineFactory);
        return true;
    }();
    (void)installed;
    setTextFormat(Qt::PlainText);
}

void LiveLine::Say(const QString& text)
{
    // The same text again is a new message: the line is cleared first, so
    // that its name changes and is sent once more.
    if (text == QLabel::text() && !text.isEmpty())
        setText(QString());
    setText(text);
}

} // namespace lumarc
