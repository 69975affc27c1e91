// The main window's frame, its start-up and destruction work, and the keys
// that a window without default and cancel buttons has to handle itself.
#include "forms/main/FMain.h"

#include "core/AppIdentity.h"
#include "core/LaunchCommand.h"
#include "core/LauncherUtils.h"
#include "core/TextRules.h"
#include "forms/StringTable.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/pages/DisplayPage.h"
#include "forms/pages/GeneralPage.h"
#include "forms/pages/InputPage.h"
#include "forms/pages/SoundPage.h"
#include "forms/pages/SwitchesPage.h"
#include "platform/ErrorBoundary.h"
#include "platform/RegIniFile.h"
#include "ui_FMain.h"
#include "widgets/AccessKeys.h"
#include "widgets/NormalState.h"
#include "widgets/Pictures.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <algorithm>

namespace lumarc {

namespace {

const QString kFavorites = QStringLiteral("Favorites");

// The favourite numbers 0 .. count-1 that are stored as value names, in
// numeric order. Only canonical decimals count ("0", "17", not "017"), so
// this reads exactly the values that a loop over 0 .. count-1 would find,
// without walking a count that may be huge.
QList<qint32> StoredFavoriteNumbers(const QStringList& names, qint32 count)
{
    QList<qint32> numbers;
    for (const QString& name : names) {
        if (name.isEmpty() || name.size() > 10 || (name.size() > 1 && name.front() == u'0'))
            continue;
        if (!std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        const qint64 n = name.toLongLong();
        if (n < count)
            numbers << qint32(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace

TMainForm::TMainForm(Platform& platform, LauncherUtils& state, QWidget* parent)
    : QMainWindow(parent), m_platform(platform), m_state(state), ui(std::make_unique<Ui::TMainForm>())
{
    EnsureResources(); // the toolbar buttons load their pictures while the form is set up
    ui->setupUi(this);
    AddPages();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(m_state.AppTitle + QStringLiteral("[*]")); // "[*]": the mark of unapplied changes
    setWindowIcon(ProgramIcon());

    // The toolbar buttons are clicked with the mouse or their accelerator;
    // they take no focus.
    for (QWidget* button : {static_cast<QWidget*>(ui->OpenButton), static_cast<QWidget*>(ui->RunButton),
                            static_cast<QWidget*>(ui->FavoritesButton)})
        button->setFocusPolicy(Qt::NoFocus);

    m_favoritesPopupMenu = new QMenu(this);
    m_favoritesPopupMenu->setObjectName(QStringLiteral("FavoritesPopupMenu"));
    auto* configPopupMenu = new QAction(QStringLiteral("&Configure..."), m_favoritesPopupMenu);
    configPopupMenu->setObjectName(QStringLiteral("ConfigPopupMenu"));
    auto* n2 = new QAction(m_favoritesPopupMenu);
    n2->setObjectName(QStringLiteral("N2"));
    n2->setSeparator(true);
    m_favoritesPopupMenu->addAction(configPopupMenu);
    m_favoritesPopupMenu->addAction(n2);
    ui->FavoritesButton->setDropDownMenu(m_favoritesPopupMenu);

    // One press of an access key does one thing: a letter that several
    // controls show goes to the first of them from the top of the window.
    new AccessKeys(this, {ui->ToolBar, ui->PageControl, ui->ApplyButton, ui->CancelButton, ui->MainMenu});

    // The window takes the size of its layout and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    RefuseLargeStates(this);
    adjustSize();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    ui->PageControl->setCurrentIndex(0);
    KavroDirEdit()->setFocus();

    ConnectStartupHandlers();
    ConnectSettingsHandlers();
    ConnectDialogHandlers();
    ConnectLaunchHandlers();
    ConnectFavoriteHandlers();
    ConnectInputHandlers();
    ConnectDropHandlers();
    ConnectWatchHandlers();
    ConnectUndoHandlers();
}

TMainForm::~TMainForm()
{
    // The controls' signals while the window goes (the folder box losing the
    // focus as it hides) reach no handler of a form that is half gone.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

const QString& TMainForm::ErrorCaption() const { return m_state.AppTitle; }

void TMainForm::AddPages()
{
    IMessageBoxes& messages = m_platform.messages;
    const QString& caption = m_state.AppTitle;
    m_general = new GeneralPage(messages, caption);
    m_display = new DisplayPage(messages, caption);
    m_input = new InputPage(messages, caption);
    m_sound = new SoundPage(messages, caption);
    m_switches = new SwitchesPage(messages, caption);
    const std::pair<SettingsPage*, QString> pages[] = {
        {m_general, QStringLiteral("&General")},   {m_display, QStringLiteral("&Display")},
        {m_input, QStringLiteral("&Input")},       {m_sound, QStringLiteral("&Sound")},
        {m_switches, QStringLiteral("S&witches")},
    };
    // The tab order: the page control, the controls of each page in turn as
    // its form orders them, then Apply and Cancel.
    QList<QWidget*> order = {ui->PageControl};
    for (const auto& [page, title] : pages) {
        order << page->TabStops();
        ui->PageControl->addTab(page, title);
        m_pages << page;
    }
    order << ui->ApplyButton << ui->CancelButton;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

QLineEdit* TMainForm::KavroDirEdit() const { return m_general->KavroDirEdit(); }

QLineEdit* TMainForm::CommandLineEdit() const { return m_switches->CommandLineEdit(); }

QMenu* TMainForm::FavoritesPopupMenu() const { return m_favoritesPopupMenu; }

void TMainForm::ConnectStartupHandlers()
{
    connect(ui->CancelButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ExitClick));
    connect(ui->ExitMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::ExitClick));
}

void TMainForm::FormCreate()
{
    setWindowTitle(m_state.AppTitle + QStringLiteral("[*]"));
    QString kavroDir;
    {
        // A store that cannot be read is reported here, once; it is then
        // not written back at the end either.
        m_registryUnreadable = true;
        const TRegIniFile registry(m_platform.registry, RegistryKeyOf(m_state.AppTitle));
        m_registryUnreadable = false;
        kavroDir = registry.ReadString(QString(), QStringLiteral("KavroDir"), QString());
        m_state.LauncherCmdLine = registry.ReadString(QString(), QStringLiteral("KavroCmdLine"), QString());
        m_state.KavroRunner = registry.ReadString(QString(), QStringLiteral("KavroRunner"), QString());
        m_lastRomFolder = registry.ReadString(QString(), QStringLiteral("LastRomFolder"), QString());
        const qint32 count = registry.ReadInteger(kFavorites, QStringLiteral("Count"), 0);
        QStringList favorites;
        for (qint32 n : StoredFavoriteNumbers(registry.ReadSection(kFavorites), count)) {
            const QString entry = registry.ReadString(kFavorites, QString::number(n), QString());
            if (!entry.isEmpty())
                favorites << entry;
        }
        m_state.FavoriteList = favorites;
        m_favoritesRead = true;
    }
    BuildFavoriteMenus();

    show();
    raise();
    activateWindow();

    if (kavroDir.isEmpty()) {
        if (!AskFirstKavroDir(kavroDir)) {
            m_platform.application.Terminate();
            return;
        }
        // A folder just chosen shows its KAVRO.CFG, or the defaults that
        // Apply will write there; nothing to create yet.
        KavroDirEdit()->setText(kavroDir);
        m_kavroDirShown = true;
        ShowConfigOf(ConfigFilePath(EmulatorDirectory()));
        return;
    }
    KavroDirEdit()->setText(kavroDir);
    m_kavroDirShown = true;
    ReadConfigButtonClick();
}

bool TMainForm::AskFirstKavroDir(QString& directory)
{
    QString typed;
    for (;;) {
        TKavroDirDialog dialog(m_platform, m_state.AppTitle, this);
        dialog.SetDirectory(typed);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        typed = dialog.Directory();
        const QString program = EmulatorProgramPath(typed, m_platform.application.ExeName());
        if (QFileInfo(program).isFile()
            || m_platform.messages.MessageBox(this, FmtLoadStr(StringId::NoEmulatorProgram, QFileInfo(program).path()),
                                              m_state.AppTitle, MsgButtons::YesNo, MsgIcon::Question)
                == MsgResult::Yes) {
            directory = typed;
            return true;
        }
    }
}

void TMainForm::FormDestroy()
{
    if (m_destroyed || m_registryUnreadable)
        return;
    m_destroyed = true; // a write that fails is reported and not tried again

    // Values that start-up never showed are left as they are stored, so an
    // interrupted start-up cannot wipe them.
    TRegIniFile registry(m_platform.registry, RegistryKeyOf(m_state.AppTitle));
    if (m_kavroDirShown || !KavroDirEdit()->text().isEmpty())
        registry.WriteString(QString(), QStringLiteral("KavroDir"), KavroDirEdit()->text());
    if (m_readCompleted)
        registry.WriteString(QString(), QStringLiteral("KavroCmdLine"), CommandLineEdit()->text());
    if (m_kavroRunnerSet) // only a runner the user set: a stored one may not have been read
        registry.WriteString(QString(), QStringLiteral("KavroRunner"), m_state.KavroRunner);
    if (m_lastRomFolderSet)
        registry.WriteString(QString(), QStringLiteral("LastRomFolder"), m_lastRomFolder);
    if (m_favoritesRead || m_favoritesChanged) {
        const QStringList& favorites = m_state.FavoriteList;
        registry.WriteInteger(kFavorites, QStringLiteral("Count"), qint32(favorites.size()));
        for (qsizetype i = 0; i < favorites.size(); ++i)
            registry.WriteString(kFavorites, QString::number(i), favorites.at(i));
    }
    registry.UpdateFile();
}

void TMainForm::ExitClick() { close(); }

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Unapplied changes are asked about (Esc, Cancel, the close box, Exit);
    // Cancel, or an Apply that failed, keeps the window open.
    if (!m_destroyed) {
        bool settled = false;
        Guarded(m_platform.messages, this, m_state.AppTitle, [this, &settled] { settled = SettleUnappliedChanges(); });
        if (!settled) {
            event->ignore();
            return;
        }
    }
    Guarded(m_platform.messages, this, m_state.AppTitle, [this] { FormDestroy(); });
    QMainWindow::closeEvent(event);
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A focused push button takes Enter itself; anywhere else Enter
            // is the default button's.
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            (focused && focused->isEnabled() ? focused : ui->ApplyButton)->click();
            return;
        }
        case Qt::Key_Escape:
            ui->CancelButton->click();
            return;
        default:
            break;
        }
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace lumarc
