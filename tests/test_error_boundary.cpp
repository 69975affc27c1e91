// The guarded slot: a handler's error ends the handler and is shown, with the
// form as owner, whatever the signal carries; the signal's arguments reach
// the handler.
#include "core/Errors.h"
#include "platform/ErrorBoundary.h"
#include "support/ScriptedPlatform.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// A form as the guarded slot needs it.
class Form : public QWidget {
public:
    explicit Form(IMessageBoxes& messages) : m_messages(messages) {}
    IMessageBoxes& Messages() const { return m_messages; }
    QString ErrorCaption() const { return QStringLiteral("Lumarc"); }

    QList<int> seen;
    void ButtonClick() { throw LumarcError(QStringLiteral("no click")); }

private:
    IMessageBoxes& m_messages;
};

} // namespace

class TestErrorBoundary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handlersWithAndWithoutArguments()
    {
        ScriptedPlatform scripted;
        Form form(scripted);
        QSpinBox spin(&form);
        QPushButton button(&form);

        // A handler that takes the signal's argument, the whole of it guarded.
        connect(&spin, &QSpinBox::valueChanged, &form, GuardedSlot(&form, [&form](int value) {
            form.seen << value;
            if (value == 2)
                throw LumarcError(QStringLiteral("value %1").arg(value));
        }));
        // A member function that takes fewer arguments than the signal.
        connect(&button, &QPushButton::clicked, &form, GuardedSlot(&form, &Form::ButtonClick));
        // A callback of our own, as the drop targets take it.
        const std::function<void(const QStringList&)> dropped =
            GuardedSlot(&form, [](const QStringList& files) { throw LumarcError(files.join(u',')); });

        spin.setValue(1);
        spin.setValue(2);
        spin.setValue(3); // the program goes on after an error
        button.click();
        dropped({QStringLiteral("a.smc"), QStringLiteral("b.smc")});

        QCOMPARE(form.seen, (QList<int>{1, 2, 3}));
        QStringList shown;
        for (const Asked& asked : scripted.AskedOf(QStringLiteral("MessageBox"))) {
            QCOMPARE(asked.caption, QStringLiteral("Lumarc"));
            QCOMPARE(asked.buttons, MsgButtons::Ok);
            QCOMPARE(asked.icon, MsgIcon::Error);
            shown << asked.text;
        }
        QCOMPARE(shown, (QStringList{"value 2", "no click", "a.smc,b.smc"}));
    }
};

QTEST_MAIN(TestErrorBoundary)
#include "test_error_boundary.moc"
