// Captions and the link are drawn in the palette's colours and stay readable:
// at least 4.5:1 (WCAG AA) against what is behind them, on the light Fusion
// palette and on dark ones. Each is rendered and its text pixels measured.
#include "forms/dialogs/FAbout.h"
#include "support/ExpectWindow.h"
#include "support/MainWindowFixture.h"
#include "widgets/ExplorerButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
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

void Enter(QWidget* widget)
{
    QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), widget->mapToGlobal(QPointF(30, 20)));
    QApplication::sendEvent(widget, &enter);
}

} // namespace

class TestColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QApplication::setPalette(LightPalette()); }

    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        UseProgramFont();
    }

    void toolbar_data() { Palettes(); }

    // Idle, under the mouse and with its menu open: the caption, and the
    // arrow of the button that drops a menu down.
    void toolbar()
    {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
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
        QApplication::setPalette(palette);
        TAboutBox about(nullptr);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* link = Child<QLabel>(&about, QStringLiteral("Label6"));
        const QImage image = about.grab(link->geometry()).toImage();
        const double contrast = TextContrast(image, image.rect());
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("link %1:1").arg(contrast)));
        // The scheme's link colour, made lighter or darker where it must be.
        const QColor shown = link->palette().color(QPalette::WindowText);
        const QColor scheme = palette.color(QPalette::Link);
        QVERIFY2(qAbs(shown.hsvHue() - scheme.hsvHue()) <= 10,
                 qPrintable(shown.name() + QStringLiteral(" for ") + scheme.name()));
    }

private:
    void Palettes()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light Fusion") << LightPalette();
        QTest::newRow("dark") << DarkPalette(true);
        QTest::newRow("dark, the default link colour") << DarkPalette(false);
    }
};

QTEST_MAIN(TestColours)
#include "test_colours.moc"
