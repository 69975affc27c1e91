// Loaded into a child of bench_startup with LD_PRELOAD where no X server can
// watch it (the offscreen platform): once the first paint of any widget has
// been flushed, writes to the descriptor in LUMARC_PROBE_FD
//   painted <CLOCK_MONOTONIC ns>
//   peak <VmHWM kB>
//   checked <1 when a button named LUMARC_PROBE_CHECKED is checked, else 0>
// and ends the process at once. The label window and the program get the
// same probe, so what it costs is on both sides.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

long PeakResidentKb()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kb;
}

void Report()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bool checked = false;
    const QByteArray name = qgetenv("LUMARC_PROBE_CHECKED");
    if (!name.isEmpty())
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name)))
                checked = checked || button->isChecked();
    char text[128];
    const int length = std::snprintf(text, sizeof text, "painted %lld\npeak %ld\nchecked %d\n",
                                     now.tv_sec * 1000000000LL + now.tv_nsec, PeakResidentKb(), checked ? 1 : 0);
    const int fd = qEnvironmentVariableIntValue("LUMARC_PROBE_FD");
    if (fd > 0 && length > 0)
        (void)!::write(fd, text, size_t(length));
    std::_Exit(0);
}

class FirstPaint final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_seen = true;
            // Queued: the paint and the flush of the whole window end first.
            QMetaObject::invokeMethod(qApp, &Report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};

void Install()
{
    if (qEnvironmentVariableIsSet("LUMARC_PROBE_FD"))
        QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
