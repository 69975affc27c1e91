// Captions and the link are drawn in the palette's colours and stay readable:
// at least 4.5:1 (WCAG AA) against what is behind them, on the light Fusion
// palette and on dark ones; the marks of checked check boxes and radio
// buttons at least 3:1 (WCAG 2.1, non-text contrast). Each is rendered and
// its pixels measured. ctest runs this once more under the GTK platform
// theme with Adwaita-dark, on an X server of its own (LUMARC_COLOURS_GTK):
// the palettes are then the theme's own.
#include "forms/dialogs/FAbout.h"
#include "support/ExpectWindow.h"
#include "support/MainWindowFixture.h"
#include "support/Xvfb.h"
#include "widgets/ExplorerButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace lumarc;
using namespace lumarc::test;

namespace {

double Linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double Luminance(QRgb c)
{
    return 0.2126 * Linear(qRed(c) / 255.0) + 0.7152 * Linear(qGreen(c) / 255.0) + 0.0722 * Linear(qBlue(c) / 255.0);
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The contrast of the text in the area: the background is the area's most
// common colour, the text its pixel that stands out most from it.
double TextContrast(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    double best = 1.0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = qMax(best, Contrast(it.key(), background));
    return best;
}

QPalette LightPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// A dark scheme as desktops ship them: light text on dark grey, a light link.
QPalette DarkPalette(bool ownLink)
{
    QPalette p(QColor(0x31, 0x36, 0x3b), QColor(0x2a, 0x2e, 0x32));
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
        p.setColor(group, QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
        p.setColor(group, QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
        p.setColor(group, QPalette::Base, QColor(0x1b, 0x1e, 0x20));
        p.setColor(group, QPalette::Link, ownLink ? QColor(0x1d, 0x99, 0xf3) : QColor(0, 0, 255));
    }
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6e, 0x71, 0x74));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6e, 0x71, 0x74));
    return p;
}

// The dark palette that is commonly set on the Fusion style: mid grey
// windows, white text, a blue link and selection.
QPalette DarkFusionPalette()
{
    QPalette p(QColor(53, 53, 53));
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, QColor(53, 53, 53));
        p.setColor(group, QPalette::WindowText, Qt::white);
        p.setColor(group, QPalette::Base, QColor(42, 42, 42));
        p.setColor(group, QPalette::AlternateBase, QColor(66, 66, 66));
        p.setColor(group, QPalette::Text, Qt::white);
        p.setColor(group, QPalette::Button, QColor(53, 53, 53));
        p.setColor(group, QPalette::ButtonText, Qt::white);
        p.setColor(group, QPalette::Link, QColor(42, 130, 218));
        p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    return p;
}

// The largest contrast between a pixel of the mark and what the same pixel
// shows without it: the pixels of the area that differ between the two.
double MarkContrast(const QImage& with, const QImage& without, const QRect& area)
{
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                best = qMax(best, Contrast(with.pixel(x, y), without.pixel(x, y)));
    return best;
}

bool UnderGtkTheme() { return qEnvironmentVariableIntValue("LUMARC_COLOURS_GTK") == 1; }

// The palette the platform theme gave the application, before the tests
// set their own.
QPalette& ThemePalette()
{
    static QPalette palette;
    return palette;
}

// The row's palette for the application; under the GTK theme its own
// palettes, for the window and for each kind of control, stay as they are.
void UsePalette(const QPalette& palette)
{
    if (!UnderGtkTheme())
        QApplication::setPalette(palette);
}

void Enter(QWidget* widget)
{
    QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), widget->mapToGlobal(QPointF(30, 20)));
    QApplication::sendEvent(widget, &enter);
}

} // namespace

class TestColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { UsePalette(LightPalette()); }

    void initTestCase()
    {
        ThemePalette() = QApplication::palette();
        if (UnderGtkTheme()) {
            // The theme's dark window behind light text shows that it loaded.
            const QPalette& theme = ThemePalette();
            if (theme.color(QPalette::Window).lightness() >= 128)
                QSKIP(qPrintable(QStringLiteral("the GTK platform theme with Adwaita-dark did not load (window %1); "
                                                "qt6-gtk-platformtheme and gnome-themes-extra are needed")
                                     .arg(theme.color(QPalette::Window).name())));
            qInfo("GTK theme: window %s, text %s, link %s", qPrintable(theme.color(QPalette::Window).name()),
                  qPrintable(theme.color(QPalette::WindowText).name()), qPrintable(theme.color(QPalette::Link).name()));
        } else {
            QApplication::setStyle(QStringLiteral("Fusion"));
        }
        UseProgramFont();
    }

    void toolbar_data() { Palettes(); }

    // Idle, under the mouse and with its menu open: the caption, and the
    // arrow of the button that drops a menu down.
    void toolbar()
    {
        QFETCH(QPalette, palette);
        UsePalette(palette);
        MainWindow main;
        TMainForm& w = main.Build();
        QVERIFY(main.Show());
        const auto grab = [&w](ExplorerButton* button) {
            return w.grab(QRect(button->mapTo(&w, QPoint(0, 0)), button->size())).toImage();
        };
        for (ExplorerButton* button : w.findChildren<ExplorerButton*>()) {
            // Inside the raised or sunken frame lines.
            const QRect caption(2, 24, button->width() - 4, button->height() - 26);
            const QRect picture = button->pictureRect();
            const QRect arrow(picture.right() + 3, picture.top(), 8, picture.height());
            QList<std::pair<QString, QImage>> looks;
            looks.append({"idle", grab(button)});
            Enter(button);
            looks.append({"hover", grab(button)});
            if (QMenu* menu = button->dropDownMenu()) {
                QImage open;
                QTimer::singleShot(0, menu, [&] {
                    open = grab(button);
                    menu->close();
                });
                button->DropDown();
                looks.append({"open", open});
            }
            for (const auto& [look, image] : looks) {
                const QString where = button->objectName() + " " + look;
                const double text = TextContrast(image, caption);
                qInfo("%s caption %.2f:1", qPrintable(where), text);
                QVERIFY2(text >= 4.5, qPrintable(where + QStringLiteral(" caption %1:1").arg(text)));
                if (button->dropDownMenu()) {
                    const double mark = TextContrast(image, arrow);
                    QVERIFY2(mark >= 4.5, qPrintable(where + QStringLiteral(" arrow %1:1").arg(mark)));
                }
            }
        }
    }

    void aboutLink_data() { Palettes(); }

    void aboutLink()
    {
        QFETCH(QPalette, palette);
        UsePalette(palette);
        TAboutBox about(nullptr);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* link = Child<QLabel>(&about, QStringLiteral("Label6"));
        const QImage image = about.grab(link->geometry()).toImage();
        const double contrast = TextContrast(image, image.rect());
        qInfo("link %s %.2f:1", qPrintable(link->palette().color(QPalette::WindowText).name()), contrast);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("link %1:1").arg(contrast)));
        // The scheme's link colour, made lighter or darker where it must be.
        const QColor shown = link->palette().color(QPalette::WindowText);
        const QColor scheme = palette.color(QPalette::Link);
        QVERIFY2(qAbs(shown.hsvHue() - scheme.hsvHue()) <= 10,
                 qPrintable(shown.name() + QStringLiteral(" for ") + scheme.name()));
    }

    void marks_data() { Palettes(); }

    // The mark of a checked check box and radio button of each page against
    // the same box unchecked.
    void marks()
    {
        QFETCH(QPalette, palette);
        UsePalette(palette);
        MainWindow main;
        TMainForm& w = main.Build();
        QVERIFY(main.Show());
        auto* pages = w.findChild<QTabWidget*>();
        QVERIFY(pages);
        double leastCheck = 22;
        double leastRadio = 22;
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            for (QAbstractButton* box : pages->widget(i)->findChildren<QAbstractButton*>()) {
                const bool radio = qobject_cast<QRadioButton*>(box);
                if ((!radio && !qobject_cast<QCheckBox*>(box)) || !box->isVisible() || !box->isEnabled())
                    continue;
                QStyleOptionButton option;
                option.initFrom(box);
                const QRect indicator = box->style()->subElementRect(
                    radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, box);
                const QRect area(box->mapTo(&w, QPoint(0, 0)), box->size());
                const bool was = box->isChecked();
                box->setAutoExclusive(false);
                box->setChecked(false);
                const QImage without = w.grab(area).toImage();
                box->setChecked(true);
                const QImage with = w.grab(area).toImage();
                box->setChecked(was);
                box->setAutoExclusive(radio);
                const double mark = MarkContrast(with, without, indicator);
                const QString where = box->objectName() + (radio ? " radio" : " check");
                QVERIFY2(mark >= 3.0, qPrintable(where + QStringLiteral(" mark %1:1").arg(mark)));
                double& least = radio ? leastRadio : leastCheck;
                least = qMin(least, mark);
            }
        }
        QVERIFY(leastCheck < 21.5 && leastRadio < 21.5); // both kinds measured
        qInfo("check marks at least %.2f:1, radio marks at least %.2f:1", leastCheck, leastRadio);
    }

private:
    void Palettes()
    {
        QTest::addColumn<QPalette>("palette");
        if (UnderGtkTheme()) {
            QTest::newRow("Adwaita-dark, GTK theme") << ThemePalette();
            return;
        }
        QTest::newRow("light Fusion") << LightPalette();
        QTest::newRow("dark") << DarkPalette(true);
        QTest::newRow("dark, the default link colour") << DarkPalette(false);
        QTest::newRow("dark Fusion") << DarkFusionPalette();
    }
};

// Under the GTK theme: on an X server of the test's own, with GTK's settings
// in a folder of the test's own (the theme comes from GTK_THEME).
int main(int argc, char** argv)
{
    if (UnderGtkTheme()) {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        return RunOnOwnXServer(argc, argv, [&] {
            TestColours test;
            return QTest::qExec(&test, argc, argv);
        });
    }
    QApplication app(argc, argv);
    TestColours test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_colours.moc"
