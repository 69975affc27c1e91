/*
 * Stands in for the user and the process launcher in tests. A question goes the same way in nearly
 * every method: it is appended to `asked`, a short event loop runs, and the front of the matching
 * answer list is taken. With that list empty, the question is also noted in `unscripted` and gets
 * a declining answer, so a test can tell a forgotten script from a scripted Cancel. Starting a
 * program runs no loop; it keeps the callback in `watches` until the test calls EndWatch. The
 * constructor redirects two environment variables for the whole process, and the destructor puts
 * them back.
 */
#include "support/ScriptedPlatform.h"

#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

namespace lumarc::test {

namespace {

// A real box or dialog runs an event loop of its own until it is answered:
// timers, notifiers, queued calls and deferred deletes run inside it, and
// the code that opened it goes on only after. The scripted answers come
// after a few turns of such a loop, so that what would run meanwhile does.
void TurnsOfAModalLoop()
{
    // Without an application object there is no event dispatching to imitate, so the answer comes
    // at once.
    if (!QCoreApplication::instance())
        return;
    QEventLoop loop;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(0);
    int turns = 0;
    // A zero interval fires once per pass of the loop, and the third firing ends it. The lambda
    // may hold `turns` and `loop` by reference because exec returns before either goes out of
    // scope.
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        if (++turns >= 3)
            loop.quit();
    });
    turn.start();
    loop.exec(QEventLoop::DialogExec);
}

class RecordingTree final : public IFolderTree {
public:
    QStringList selected;
    void SelectPath(const QString& path) override { selected << path; }
};
} // namespace

ScriptedPlatform::ScriptedPlatform()
{
    // qgetenv gives an empty array both for an unset variable and for one set to nothing; the flag
    // lets the destructor tell them apart.
    m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    m_hadStateHome = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    m_oldStateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
    // Comes after both qputenv calls, so that the default path is asked for with the temporary
    // directories in place.
    registry = std::make_unique<RegistryFileStore>(RegistryFileStore::DefaultPath());
}

ScriptedPlatform::~ScriptedPlatform()
{
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (m_hadStateHome)
        qputenv("XDG_STATE_HOME", m_oldStateHome);
    else
        qunsetenv("XDG_STATE_HOME");
}

QString ScriptedPlatform::RegistryFilePath() const { return RegistryFileStore::DefaultPath(); }

QList<Asked> ScriptedPlatform::AskedOf(const QString& kind) const
{
    QList<Asked> result;
    for (const Asked& a : asked)
        if (a.kind == kind)
            result << a;
    return result;
}

MsgResult ScriptedPlatform::MessageBox(QWidget*, const QString& text, const QString& caption, MsgButtons buttons,
                                       MsgIcon icon)
{
    Asked a;
    a.kind = QStringLiteral("MessageBox");
    a.text = text;
    a.caption = caption;
    a.buttons = buttons;
    a.icon = icon;
    asked << a;
    // The answer is taken only after this loop, so a box opened inside it is answered first. With
    // Yes, No scripted, the inner box gets Yes and the outer one No, though `asked` lists the
    // outer one first.
    TurnsOfAModalLoop();
    if (messageAnswers.isEmpty()) {
        // Reached only with an empty script: while answers remain, a box with one button uses one
        // up too.
        if (buttons == MsgButtons::Ok)
            return MsgResult::Ok; // a box with one button needs no script
        unscripted << QStringLiteral("MessageBox: ") + text;
        return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
    }
    return messageAnswers.takeFirst();
}

MsgResult ScriptedPlatform::DetailedMessageBox(QWidget* owner, const QString& text, const QString& details,
                                               const QString& caption, MsgButtons buttons, MsgIcon icon)
{
    // An index rather than a reference, since questions asked during the loop can grow the list
    // and move its elements. With two records before, this one stays at 2 whatever follows it.
    const qsizetype record = asked.size(); // MessageBox records the question first
    const MsgResult answer = MessageBox(owner, text, caption, buttons, icon);
    if (record < asked.size())
        asked[record].details = details;
    return answer;
}

void ScriptedPlatform::ShowMessage(QWidget*, const QString& text)
{
    Asked a;
    a.kind = QStringLiteral("ShowMessage");
    a.text = text;
    asked << a;
    TurnsOfAModalLoop();
}

int ScriptedPlatform::ChoiceBox(QWidget*, const QString& text, const QString& caption, const QStringList& choices,
                                MsgIcon icon)
{
    Asked a;
    a.kind = QStringLiteral("ChoiceBox");
    a.text = text;
    a.caption = caption;
    a.icon = icon;
    a.choices = choices;
    asked << a;
    TurnsOfAModalLoop();
    if (choiceAnswers.isEmpty()) {
        unscripted << QStringLiteral("ChoiceBox: ") + text;
        return -1;
    }
    return choiceAnswers.takeFirst();
}

bool ScriptedPlatform::InputQuery(QWidget*, const QString& caption, const QString& prompt, QString& value)
{
    Asked a;
    a.kind = QStringLiteral("InputQuery");
    a.caption = caption;
    a.text = prompt;
    a.value = value;
    asked << a;
    TurnsOfAModalLoop();
    if (inputAnswers.isEmpty()) {
        unscripted << QStringLiteral("InputQuery: ") + prompt;
        return false;
    }
    // Two levels: an empty list means unscripted, a nullopt entry means Cancel. An empty string is
    // an accepted answer, and `value` changes only on acceptance.
    const std::optional<QString> answer = inputAnswers.takeFirst();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

bool ScriptedPlatform::Execute(QWidget*, const OpenDialogOptions& options, QString& fileName)
{
    Asked a;
    a.kind = QStringLiteral("OpenDialog");
    a.text = options.title;
    a.options = options;
    a.value = fileName;
    asked << a;
    TurnsOfAModalLoop();
    if (openAnswers.isEmpty()) {
        unscripted << QStringLiteral("OpenDialog: ") + options.title;
        return false;
    }
    const std::optional<QString> answer = openAnswers.takeFirst();
    if (!answer)
        return false;
    fileName = *answer;
    return true;
}

bool ScriptedPlatform::ExecuteMultiple(QWidget*, const OpenDialogOptions& options, const QString& fileName,
                                       QStringList& chosen)
{
    Asked a;
    a.kind = QStringLiteral("OpenFiles");
    a.text = options.title;
    a.options = options;
    a.value = fileName;
    asked << a;
    TurnsOfAModalLoop();
    if (openFilesAnswers.isEmpty()) {
        unscripted << QStringLiteral("OpenFiles: ") + options.title;
        return false;
    }
    const std::optional<QStringList> answer = openFilesAnswers.takeFirst();
    if (!answer)
        return false;
    chosen = *answer;
    return true;
}

bool ScriptedPlatform::Browse(QWidget*, const QString& title, const std::function<void(IFolderTree&)>& onInitialized,
                              QString& chosen)
{
    RecordingTree tree;
    // Runs before the record is made, because the paths it selects are copied into that record.
    if (onInitialized)
        onInitialized(tree);
    Asked a;
    a.kind = QStringLiteral("Browse");
    a.text = title;
    a.selected = tree.selected;
    asked << a;
    TurnsOfAModalLoop();
    if (folderAnswers.isEmpty()) {
        unscripted << QStringLiteral("Browse: ") + title;
        return false;
    }
    const std::optional<QString> answer = folderAnswers.takeFirst();
    if (!answer)
        return false;
    chosen = *answer;
    return true;
}

bool ScriptedPlatform::Start(const QString& program, const QStringList& arguments, QObject* context,
                             std::function<void(const ProcessEnd&)> watched)
{
    Asked a;
    a.kind = QStringLiteral("Start");
    a.program = program;
    a.arguments = arguments;
    asked << a;
    const bool started = startAnswers.isEmpty() ? true : startAnswers.takeFirst();
    // A failed start leaves no watch, so indexes count successes only: after true, false, true,
    // watch 1 belongs to the third start.
    if (started)
        watches << Watch{context, context != nullptr, std::move(watched)};
    return started;
}

void ScriptedPlatform::EndWatch(qsizetype index, const ProcessEnd& end)
{
    const Watch& watch = watches.at(index);
    // A QPointer turns null when its object is destroyed, which looks the same as never having had
    // one; hadContext separates the two. A start without a context is always reported, one whose
    // context has died never is.
    if (watch.watched && (!watch.hadContext || watch.context))
        watch.watched(end);
}

} // namespace lumarc::test
