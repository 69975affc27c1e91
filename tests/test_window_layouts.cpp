// Every window is laid out whole: no caption is cut, no two controls
// overlap, every control lies inside its window and the window on the
// screen. ctest runs this at the design font, on desktops whose text is 12,
// 15 and 19 pixels tall (LUMARC_DESKTOP_PIXELS; the screen is large enough),
// at QT_SCALE_FACTOR 2, and where fontconfig rejects the Liberation fonts
// (LUMARC_REJECT_FONTS), so that another sans font (DejaVu Sans or Nimbus
// Sans) takes their place. At the design font the windows have their
// designed widths, within a few pixels, and their designed heights, or more
// where rows were added since.
#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FGames.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/dialogs/FScanKey.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "widgets/AppFont.h"
#include "widgets/ExplorerButton.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace lumarc;
using namespace lumarc::test;

namespace {

QString Caption(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->wordWrap() || label->textFormat() == Qt::RichText ? QString() : label->text();
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)
        || qobject_cast<const QPushButton*>(widget) || qobject_cast<const ExplorerButton*>(widget))
        return static_cast<const QAbstractButton*>(widget)->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    return {};
}

// Where the style draws the caption's text, in the control's coordinates
// (not clipped to it).
QRect TextRect(const QWidget* widget, const QString& caption)
{
    const QFontMetrics metrics = widget->fontMetrics();
    const int flags = Qt::TextShowMnemonic;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const int m = label->margin();
        const QRect contents = label->contentsRect().adjusted(m, m, -m, -m);
        return metrics.boundingRect(contents, int(label->alignment()) | flags, caption);
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = caption;
        option.subControls = QStyle::SC_GroupBoxLabel;
        option.textAlignment = box->alignment();
        option.lineWidth = 1;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return metrics.boundingRect(label, Qt::AlignLeft | Qt::AlignVCenter | flags, caption);
    }
    if (qobject_cast<const ExplorerButton*>(widget)) {
        // The caption is centred below the picture.
        const int width = metrics.horizontalAdvance(QString(caption).remove(u'&'));
        return {(widget->width() - width) / 2, 0, width, widget->height()};
    }
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = widget->rect();
    option.text = caption;
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect contents = widget->style()->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
        QRect text = metrics.boundingRect(contents, Qt::AlignCenter | flags, caption);
        if (!button->icon().isNull()) {
            const int extra = button->iconSize().width() + 4;
            text.adjust(-(extra + 1) / 2, 0, extra / 2, 0);
        }
        return text;
    }
    const QStyle::SubElement element =
        qobject_cast<const QCheckBox*>(widget) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
    const QRect contents = widget->style()->subElementRect(element, &option, widget);
    return metrics.boundingRect(contents, Qt::AlignLeft | Qt::AlignVCenter | flags, caption);
}

// The controls a player sees and uses: what takes input or shows a caption.
// Frames, pictures and the bars of the pad drawings are drawn behind or
// across them by design.
bool IsControl(const QWidget* widget)
{
    if (widget->objectName().startsWith(QLatin1String("qt_")))
        return false;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty() || label->pixmap().isNull() == false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QListWidget*>(widget)
        || qobject_cast<const QTabWidget*>(widget) || qobject_cast<const QAbstractItemView*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTabBar*>(widget);
}

bool Shown(const QWidget* widget, const QWidget* window) { return widget->isVisibleTo(window) && !widget->isWindow(); }

// The control's place in the window.
QRect InWindow(const QWidget* widget, const QWidget* window)
{
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

// What is wrong with the window as it is shown: one line per fault.
QStringList LayoutFaults(const QWidget* window)
{
    QStringList faults;
    QList<const QWidget*> controls;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!Shown(widget, window) || !IsControl(widget))
            continue;
        // A spin box's own edit, a combo box's parts, a table's headers and
        // the like are its own.
        bool inner = false;
        for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
            if (qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QComboBox*>(up)
                || qobject_cast<const QAbstractScrollArea*>(up))
                inner = true;
        if (inner)
            continue;
        controls << widget;
        const QString name = widget->objectName() + " \"" + Caption(widget) + "\"";
        if (!window->rect().contains(InWindow(widget, window)))
            faults << name + " leaves the window";
        const QString caption = Caption(widget);
        if (caption.isEmpty())
            continue;
        const QRect text = TextRect(widget, caption);
        if (text.left() < 0 || text.right() >= widget->width() || text.top() < 0 || text.bottom() >= widget->height())
            faults << QStringLiteral("%1: text %2,%3..%4,%5 outside %6x%7")
                          .arg(name)
                          .arg(text.left())
                          .arg(text.top())
                          .arg(text.right())
                          .arg(text.bottom())
                          .arg(widget->width())
                          .arg(widget->height());
    }
    // No two controls overlap, unless one holds the other (a group box and
    // its controls, the page control and its pages).
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls.at(i);
            const QWidget* b = controls.at(j);
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            if (InWindow(a, window).intersects(InWindow(b, window)))
                faults << a->objectName() + " overlaps " + b->objectName();
        }
    }
    return faults;
}

// The faults of the window, page by page where it has pages.
QStringList WindowFaults(QWidget* window)
{
    QStringList faults;
    if (auto* pages = window->findChild<QTabWidget*>()) {
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            for (const QString& fault : LayoutFaults(window))
                faults << pages->widget(i)->objectName() + ": " + fault;
        }
        pages->setCurrentIndex(0);
    } else {
        faults << LayoutFaults(window);
    }
    // The window, with its frame, on the screen.
    const QRect screen = window->screen()->availableGeometry();
    if (window->frameGeometry().width() > screen.width() || window->frameGeometry().height() > screen.height())
        faults << QStringLiteral("%1x%2 larger than the screen's %3x%4")
                      .arg(window->frameGeometry().width())
                      .arg(window->frameGeometry().height())
                      .arg(screen.width())
                      .arg(screen.height());
    faults.removeDuplicates();
    return faults;
}

// The client sizes the windows are designed for.
QMap<QString, QSize> DesignedSizes()
{
    return {{"main", {401, 389}},      {"main-game", {401, 389}}, {"favorites", {347, 248}}, {"location", {348, 144}},
            {"keyboard", {472, 363}},  {"joystick", {438, 317}},  {"about", {342, 203}},     {"run-with", {379, 229}},
            {"last-runs", {470, 388}}, {"games", {760, 460}}};
}

QSize ClientSize(const QString& name, QWidget* window)
{
    return name.startsWith("main") ? static_cast<QMainWindow*>(window)->centralWidget()->size() : window->size();
}

bool AtTheDesignFont()
{
    return !qEnvironmentVariableIsSet("LUMARC_DESKTOP_PIXELS") && qEnvironmentVariableIsEmpty("LUMARC_REJECT_FONTS");
}

} // namespace

class TestWindowLayouts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const int desktop = qEnvironmentVariableIsSet("LUMARC_DESKTOP_PIXELS")
            ? qEnvironmentVariableIntValue("LUMARC_DESKTOP_PIXELS")
            : kDesignTextPixels;
        UseProgramFont(desktop);
        QCOMPARE(QFontInfo(ApplicationFont()).pixelSize(), desktop);
        const QString family = QFontInfo(ApplicationFont()).family();
        if (!qgetenv("LUMARC_REJECT_FONTS").isEmpty())
            QVERIFY2(!family.contains(QStringLiteral("Liberation")), qPrintable(family));
        else
            QCOMPARE(family, QStringLiteral("Liberation Sans"));
        qInfo("program font: %s, %d px", qPrintable(family), desktop);
    }

    void windowsAreWhole_data()
    {
        QTest::addColumn<QString>("window");
        for (const QString& window : DesignedSizes().keys())
            QTest::newRow(qPrintable(window)) << window;
    }

    void windowsAreWhole()
    {
        QFETCH(QString, window);
        ProgramWindow shown(window);
        shown.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.window));
        const QSize client = ClientSize(window, shown.window);
        const QSize designed = DesignedSizes().value(window);
        qInfo("%s: %dx%d (designed %dx%d at the design font)", qPrintable(window), client.width(), client.height(),
              designed.width(), designed.height());
        const QStringList faults = WindowFaults(shown.window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        constexpr int kFewPixels = 4;
        if (AtTheDesignFont()) {
            // The designed width; the designed height, or more where rows
            // were added (a switch, a setting).
            QVERIFY2(qAbs(client.width() - designed.width()) <= kFewPixels
                         && client.height() >= designed.height() - kFewPixels,
                     qPrintable(QStringLiteral("%1x%2").arg(client.width()).arg(client.height())));
        } else {
            // A larger text makes the window larger, never smaller.
            QVERIFY(client.width() >= designed.width() - kFewPixels
                    && client.height() >= designed.height() - kFewPixels);
        }
    }

    // Last, as it sets the font anew: a desktop font too large for the
    // screen (800 x 800) grows the windows only as far as the largest still
    // fits on it, each of them whole.
    void windowsStayOnTheScreen()
    {
        if (qEnvironmentVariableIsSet("LUMARC_DESKTOP_PIXELS") || qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QSKIP("run on the offscreen platform's own screen of 800 x 800 (the default run)");
        UseProgramFont(40);
        QVERIFY(TextScale() > 1);
        QVERIFY(TextScale() < 40.0 / kDesignTextPixels);
        for (const QString& name : DesignedSizes().keys()) {
            ProgramWindow shown(name);
            shown.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown.window));
            const QStringList faults = WindowFaults(shown.window);
            QVERIFY2(faults.isEmpty(), qPrintable(name + ": " + faults.join(u'\n')));
        }
    }
};

// Where asked, a fontconfig of the test's own rejects the named font files
// before the application loads any font.
int main(int argc, char** argv)
{
    QTemporaryDir config;
    const QByteArray reject = qgetenv("LUMARC_REJECT_FONTS");
    if (!reject.isEmpty()) {
        const QString file = config.filePath(QStringLiteral("fonts.conf"));
        WriteAll(file,
                 "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                 "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                 "  <selectfont><rejectfont><glob>*"
                     + reject + "*</glob></rejectfont></selectfont>\n</fontconfig>\n");
        qputenv("FONTCONFIG_FILE", QFile::encodeName(file));
    }
    QApplication app(argc, argv);
    TestWindowLayouts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_layouts.moc"
