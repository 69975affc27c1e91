// The baseline of the start-up figures: the least a Qt Widgets program that
// shows text does, a window with one QLabel, built with the program's own
// flags but linking Qt Widgets only. With a file argument it first reads the
// file and keeps its lines as text while the window is open, as a program
// that loads a list of that size would at the least.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStringList>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList lines;
    if (argc > 1) {
        QFile file(QFile::decodeName(argv[1]));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& line : bytes.split('\n'))
            lines << QString::fromUtf8(line);
    }
    QWidget window;
    window.resize(401, 410);
    QLabel label(QStringLiteral("Lumarc"), &window);
    label.move(8, 8);
    window.show();
    return app.exec();
}
