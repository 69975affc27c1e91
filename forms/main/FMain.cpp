// The main window's frame, its start-up and destruction work, and the keys
// that a window without default and cancel buttons has to handle itself.
#include "forms/main/FMain.h"

#include "core/AppIdentity.h"
#include "core/Errors.h"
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
#include "platform/GameSwitchesRegistry.h"
#include "platform/OwnedDialog.h"
#include "platform/RegIniFile.h"
#include "platform/RegistryStore.h"
#include "ui_FMain.h"
#include "widgets/AccessKeys.h"
#include "widgets/NormalState.h"
#include "widgets/Pictures.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <exception>

namespace lumarc {

namespace {

const QString kFavorites = QStringLiteral("Favorites");

// The favourites stored as the values named 0 .. count-1, in numeric order,
// the empty ones left out. Only canonical decimals count ("0", "17", not
// "017"), so this reads exactly the values that a loop over 0 .. count-1
// would find, without walking a count that may be huge, and in one pass
// over the key's values. A value that is not a string fails the read as
// reading it by name does.
QStringList StoredFavorites(const QList<RegistryValue>& values, qint32 count, const QString& file)
{
    QList<std::pair<qint32, qsizetype>> numbered; // number, position in values
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QByteArray& name = values[i].name;
        if (name.isEmpty() || name.size() > 10 || (name.size() > 1 && name.front() == '0'))
            continue;
        qint64 n = 0;
        for (const char c : name) {
            if (c < '0' || c > '9') {
                n = -1;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (n >= 0 && n < count)
            numbered.emplace_back(qint32(n), i);
    }
    // A file that Lumarc wrote holds them in order already.
    if (!std::is_sorted(numbered.begin(), numbered.end()))
        std::sort(numbered.begin(), numbered.end());
    QStringList favorites;
    favorites.reserve(numbered.size());
    for (const auto& [n, i] : numbered) {
        std::optional<QString> text = values[i].Text();
        if (!text)
            ThrowNotAString(QString::fromUtf8(values[i].name), file, values[i].type);
        if (!text->isEmpty())
            favorites << std::move(*text);
    }
    return favorites;
}

// Holds the store as start-up read it until the window's first paint is
// done, then frees it: freeing a long favourites list's values takes longer
// than drawing the window, and nothing waits for it. Nothing was written to
// it, so freeing it writes nothing.
class KeptUntilPainted final : public QObject {
public:
    KeptUntilPainted(QWidget* window, std::unique_ptr<TRegIniFile> kept) : QObject(window), m_kept(std::move(kept))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            deleteLater(); // once this paint is done
        }
        return false;
    }

private:
    std::unique_ptr<TRegIniFile> m_kept;
    bool m_painted = false;
};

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
                            static_cast<QWidget*>(ui->FavoritesButton), static_cast<QWidget*>(ui->GamesButton)})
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

    // One press of an access key does one thing, and no two controls share
    // a letter: the menu titles keep theirs first (Alt+F is File), then the
    // toolbar, the page tabs, Apply and Cancel, then the page on show.
    new AccessKeys(this, {ui->MainMenu, ui->ToolBar, ui->PageControl, ui->ApplyButton, ui->CancelButton});
    // F10 opens the first menu, File, as on the desktops around it; the
    // arrows then move along the menu bar.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("MenuBarKey"));
    connect(menuKey, &QShortcut::activated, this,
            GuardedSlot(this, [this] { ui->MainMenu->setActiveAction(ui->FileMenu->menuAction()); }));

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
    ConnectGameSwitchHandlers();
    ConnectGamesHandlers();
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

QString TMainForm::CommandLineText() const { return m_switches->AllGamesCommandLine(); }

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
        auto opened = std::make_unique<TRegIniFile>(m_platform.registry, RegistryKeyOf(m_state.AppTitle));
        const TRegIniFile& registry = *opened;
        m_registryUnreadable = false;
        kavroDir = registry.ReadString(QString(), QStringLiteral("KavroDir"), QString());
        m_state.LauncherCmdLine = registry.ReadString(QString(), QStringLiteral("KavroCmdLine"), QString());
        m_storedCmdLine = m_state.LauncherCmdLine;
        m_state.KavroRunner = registry.ReadString(QString(), QStringLiteral("KavroRunner"), QString());
        m_lastRomFolder = registry.ReadString(QString(), QStringLiteral("LastRomFolder"), QString());
        const qint32 count = registry.ReadInteger(kFavorites, QStringLiteral("Count"), 0);
        m_state.FavoriteList = StoredFavorites(registry.ReadSectionValues(kFavorites), count,
                                               QDir::toNativeSeparators(m_platform.registry.Location()));
        m_favoritesRead = true;
        m_state.GameSwitches = ReadGameSwitches(registry);
        ReadGamesSettings(registry);
        new KeptUntilPainted(this, std::move(opened));
    }
    BuildFavoriteMenus();

    show();
    raise();
    activateWindow();

    if (kavroDir.isEmpty()) {
        if (!AskKavroDir(QString(), kavroDir)) {
            m_platform.application.Terminate();
            return;
        }
        // A folder just chosen is stored at once, and shows its KAVRO.CFG,
        // or the defaults that Apply will write there; nothing to create yet.
        UseKavroDir(kavroDir);
        StoreOwnSettings();
        ShowConfigOf(ConfigFilePath(EmulatorDirectory()));
    } else {
        UseKavroDir(kavroDir);
        ReadConfigButtonClick();
    }
    OfferUnappliedDraft();
}

bool TMainForm::AcceptKavroDir(const QString& directoryText)
{
    if (m_kavroDirShown && directoryText == m_takenKavroDir)
        return true; // taken already
    const QString program = EmulatorProgramPath(directoryText, m_platform.application.ExeName());
    return QFileInfo(program).isFile()
        || m_platform.messages.MessageBox(this, FmtLoadStr(StringId::NoEmulatorProgram, QFileInfo(program).path()),
                                          m_state.AppTitle, MsgButtons::YesNo, MsgIcon::Question)
        == MsgResult::Yes;
}

bool TMainForm::AskKavroDir(QString typed, QString& directory)
{
    const QPointer<TMainForm> self(this);
    for (;;) {
        // Its loop, or the question's, may delete the window (and the
        // dialog with it): nothing is touched then.
        OwnedDialog<TKavroDirDialog> dialog(m_platform, m_state.AppTitle, this);
        dialog->SetDirectory(typed);
        if (dialog->exec() != QDialog::Accepted || !dialog || !self)
            return false;
        typed = dialog->Directory();
        const bool accepted = AcceptKavroDir(typed);
        if (!self)
            return false;
        if (accepted) {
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
    QString failure;
    try {
        WriteRegistrySettings(StoreFor::End);
    } catch (const LumarcError& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    SayStoreFailure(failure, StoreFor::End);
}

void TMainForm::ExitClick() { close(); }

void TMainForm::closeEvent(QCloseEvent* event)
{
    // After the session manager saved the run, the session's end closes
    // the window: nothing is asked.
    if (m_sessionSaved)
        EndWithoutQuestions();
    // Unapplied changes are asked about (Esc, Cancel, the close box, Exit);
    // Cancel, or an Apply that failed, keeps the window open.
    if (!m_destroyed) {
        bool settled = false;
        Guarded(m_platform.messages, this, m_state.AppTitle,
                [this, &settled] { settled = SettleUnappliedChanges(ApplyFor::Close); });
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
