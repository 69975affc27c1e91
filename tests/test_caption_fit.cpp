// Every caption of every form is drawn whole: its text lies inside its
// control and meets no neighbour, in the program's font as the machine
// resolves it. ctest runs this twice: with Liberation Sans, and with a
// fontconfig that rejects the Liberation fonts, so that DejaVu Sans (wider)
// takes their place (LUMARC_REJECT_FONTS names the files to reject); and on
// desktops whose text is 12, 13, 15 and 19 pixels tall, where the windows
// are drawn larger by that ratio (LUMARC_DESKTOP_PIXELS; the screen is large
// enough for the whole ratio).
#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/dialogs/FScanKey.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "widgets/AppFont.h"
#include "widgets/WindowScale.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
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
        || qobject_cast<const QPushButton*>(widget))
        return static_cast<const QAbstractButton*>(widget)->text();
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
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = widget->rect();
    option.text = caption;
    if (qobject_cast<const QPushButton*>(widget)) {
        const auto* button = static_cast<const QPushButton*>(widget);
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

// What is wrong with the captions of the window: one line per fault.
QStringList CaptionFaults(const QWidget* window)
{
    QStringList faults;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        const QString caption = Caption(widget);
        if (caption.isEmpty() || widget->isWindow())
            continue;
        const QRect text = TextRect(widget, caption);
        const QString name = widget->objectName() + " \"" + caption + "\"";
        if (text.left() < 0 || text.right() >= widget->width())
            faults << QStringLiteral("%1: text %2..%3 outside 0..%4")
                          .arg(name)
                          .arg(text.left())
                          .arg(text.right())
                          .arg(widget->width() - 1);
        const QRect inParent = text.translated(widget->pos());
        const QWidget* parent = widget->parentWidget();
        for (const QObject* object : parent->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(object);
            if (!sibling || sibling == widget || sibling->isWindow() || sibling->isHidden())
                continue;
            if (sibling->geometry().contains(widget->geometry()))
                continue; // a frame drawn behind it
            if (sibling->geometry().intersects(inParent))
                faults << name + " meets " + sibling->objectName();
        }
        if (!parent->rect().contains(inParent))
            faults << name + " leaves " + parent->objectName();
    }
    return faults;
}

// The faults of the shown window's captions: each page of a page control
// as it is shown (a page's captions are fitted when it is first shown), then
// the whole window.
QStringList WindowFaults(QWidget* window)
{
    QStringList faults;
    if (auto* pages = window->findChild<QTabWidget*>()) {
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            faults << CaptionFaults(pages->widget(i));
        }
        pages->setCurrentIndex(0);
    }
    faults << CaptionFaults(window);
    faults.removeDuplicates();
    return faults;
}

// The designed client sizes of the windows.
QMap<QString, QSize> DesignedSizes()
{
    return {{"main", {401, 389}},     {"favorites", {347, 248}}, {"location", {348, 144}},
            {"keyboard", {472, 363}}, {"joystick", {438, 317}},  {"about", {342, 203}}};
}

} // namespace

class TestCaptionFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const int desktop = qEnvironmentVariableIsSet("LUMARC_DESKTOP_PIXELS")
            ? qEnvironmentVariableIntValue("LUMARC_DESKTOP_PIXELS")
            : kDesignTextPixels;
        UseProgramFont(desktop);
        QCOMPARE(WindowScale(), qreal(desktop) / kDesignTextPixels);
        QCOMPARE(QFontInfo(ApplicationFont()).pixelSize(), desktop);
        const QString family = QFontInfo(ApplicationFont()).family();
        if (!qgetenv("LUMARC_REJECT_FONTS").isEmpty())
            QVERIFY2(!family.contains(QStringLiteral("Liberation")), qPrintable(family));
        else
            QCOMPARE(family, QStringLiteral("Liberation Sans"));
        qInfo("program font: %s, %d px", qPrintable(family), desktop);
    }

    void captionsFit_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* window : {"main", "favorites", "location", "keyboard", "joystick", "about"})
            QTest::newRow(window) << window;
    }

    void captionsFit()
    {
        QFETCH(QString, window);
        ProgramWindow shown(window);
        shown.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.window));
        // The window as a whole drawn at the desktop's scale.
        const QSize designed = DesignedSizes().value(window);
        const QSize client =
            window == "main" ? static_cast<QMainWindow*>(shown.window)->centralWidget()->size() : shown.window->size();
        QCOMPARE(client, Scaled(designed));
        const QStringList faults = WindowFaults(shown.window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
    // Last, as it sets the scale anew: a desktop font too large for the
    // screen (800 x 800) scales the windows only as far as the largest still
    // fits on it, with every caption whole.
    void windowsStayOnTheScreen()
    {
        if (qEnvironmentVariableIsSet("LUMARC_DESKTOP_PIXELS"))
            QSKIP("run on the offscreen platform's own screen of 800 x 800 (the default run)");
        UseProgramFont(40);
        QVERIFY(WindowScale() > 1);
        QVERIFY(WindowScale() < 40.0 / kDesignTextPixels);
        for (const char* name : {"main", "keyboard"}) {
            ProgramWindow shown(name);
            shown.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown.window));
            const QRect screen = shown.window->screen()->availableGeometry();
            QVERIFY2(shown.window->width() <= screen.width() && shown.window->height() <= screen.height(),
                     qPrintable(QStringLiteral("%1: %2x%3 on %4x%5")
                                    .arg(name)
                                    .arg(shown.window->width())
                                    .arg(shown.window->height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
            const QStringList faults = WindowFaults(shown.window);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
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
    TestCaptionFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_caption_fit.moc"
