// The favourites: one item per favourite ROM in the Favorites menu and in the
// drop-down menu of the Favorites button, and the dialog that edits the list.
#include "forms/main/FMain.h"

#include "core/Errors.h"
#include "core/LauncherUtils.h"
#include "forms/StringTable.h"
#include "forms/dialogs/FFavorites.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"
#include "widgets/ScrollingMenu.h"

#include <QFileInfo>
#include <QHash>
#include <QMenu>

namespace lumarc {

namespace {
const QString kFaveStem = QStringLiteral("Fave");
const QString kFavePopupStem = QStringLiteral("FavePopup");

// A menu item's text: the path as it stands. An "&" is not taken as an
// accelerator, and a tab (which a menu takes as the start of a right-aligned
// shortcut) shows as the blank it is.
QString MenuText(const QString& path) { return QString(path).replace(u'&', QStringLiteral("&&")).replace(u'\t', u' '); }

// Qt appends an action to a menu, and takes a child from its owner, in time
// that grows with their length, so ten thousand favourites handled one by one
// would slow every start by most of a second. The items of a menu are owned
// by it through one holder object of their own (found by name below the
// menu like any component it owns), created at once, and handed to the menu
// only when it is about to be shown: the user sees no difference.
const QString kHolderName = QStringLiteral("FavoriteItems");
const char kPendingProperty[] = "lumarcFavoritesPending";

QObject& ItemHolder(QMenu& menu)
{
    QObject* holder = menu.findChild<QObject*>(kHolderName, Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new QObject(&menu);
        holder->setObjectName(kHolderName);
    }
    return *holder;
}

void AttachPendingItems(QMenu& menu)
{
    if (!menu.property(kPendingProperty).toBool())
        return;
    menu.setProperty(kPendingProperty, false);
    QList<QAction*> pending;
    for (QObject* child : ItemHolder(menu).children()) // in creation order, which is list order
        if (auto* item = qobject_cast<QAction*>(child); item && item->associatedObjects().isEmpty())
            pending << item;
    menu.addActions(pending);
}

// Removes and destroys the items named stem + 0 .. count-1 that the menu owns.
void RemoveNumberedItems(QMenu& menu, const QString& stem, qsizetype count)
{
    QObject& holder = ItemHolder(menu);
    QHash<QString, QObject*> owned;
    for (QObject* child : holder.children())
        owned.insert(child->objectName(), child);
    for (qsizetype i = 0; i < count; ++i)
        delete owned.value(stem + QString::number(i)); // leaves the menu as it goes
    if (holder.children().isEmpty())
        delete &holder;
}
} // namespace

void TMainForm::ConnectFavoriteHandlers()
{
    const auto configure = GuardedSlot(this, &TMainForm::ConfigPopupMenuClick);
    connect(ui->ConfigureMenu, &QAction::triggered, this, configure);
    MakeMenuScroll(*ui->FavoritesMenu);
    MakeMenuScroll(*FavoritesPopupMenu());
    connect(ui->FavoritesMenu, &QMenu::aboutToShow, this,
            GuardedSlot(this, [this] { AttachPendingItems(*ui->FavoritesMenu); }));
    connect(FavoritesPopupMenu(), &QMenu::aboutToShow, this,
            GuardedSlot(this, [this] { AttachPendingItems(*FavoritesPopupMenu()); }));
    if (QAction* popupConfigure = FavoritesPopupMenu()->findChild<QAction*>(QStringLiteral("ConfigPopupMenu")))
        connect(popupConfigure, &QAction::triggered, this, configure);
}

void TMainForm::BuildFavoriteMenus()
{
    QMenu& popup = *FavoritesPopupMenu();
    QMenu& menu = *ui->FavoritesMenu;
    const QStringList& favorites = m_state.FavoriteList;
    QObject& popupHolder = ItemHolder(popup);
    QObject& menuHolder = ItemHolder(menu);
    const auto newItem = [this](QObject& owner, const QString& stem, int tag, const QString& path) {
        auto* item = new QAction(MenuText(path), &owner);
        item->setObjectName(stem + QString::number(tag));
        item->setProperty("Tag", tag);
        connect(item, &QAction::triggered, this, GuardedSlot(this, [this, item] { FaveClick(item); }));
    };
    for (int i = 0; i < favorites.size(); ++i) {
        newItem(popupHolder, kFavePopupStem, i, favorites.at(i));
        newItem(menuHolder, kFaveStem, i, favorites.at(i));
    }
    if (!favorites.isEmpty()) {
        popup.setProperty(kPendingProperty, true);
        menu.setProperty(kPendingProperty, true);
    }
}

void TMainForm::ClearFavoriteMenus()
{
    // The menus were built from the list as it still is.
    const qsizetype count = m_state.FavoriteList.size();
    RemoveNumberedItems(*FavoritesPopupMenu(), kFavePopupStem, count);
    RemoveNumberedItems(*ui->FavoritesMenu, kFaveStem, count);
}

void TMainForm::ConfigPopupMenuClick()
{
    TFavoritesDialog dialog(m_platform, m_state.AppTitle, this);
    dialog.SetEntries(m_state.FavoriteList);
    const QString folder = FileDialogFolder();
    dialog.SetFileDialogFolder(folder);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (dialog.FileDialogFolder() != folder)
        RememberFileDialogFolder(dialog.FileDialogFolder() + QStringLiteral("/"));
    if (!accepted)
        return;
    ClearFavoriteMenus();
    const QStringList entries = dialog.Entries();
    if (entries != m_state.FavoriteList)
        m_favoritesChanged = true;
    m_state.FavoriteList = entries;
    BuildFavoriteMenus();
}

void TMainForm::FaveClick(QObject* sender)
{
    const int tag = sender ? sender->property("Tag").toInt() : -1;
    const QStringList& favorites = m_state.FavoriteList;
    if (tag < 0 || tag >= favorites.size())
        throw LumarcError(QStringLiteral("List index out of bounds (%1)").arg(tag));
    // A favourite that names no ROM file (gone, a folder, a FIFO, no whole
    // path) is refused as the command line refuses it, before anything is
    // started with it.
    const QString& rom = favorites.at(tag);
    if (const QString refused = RomRefusedText(rom, true); !refused.isEmpty()) {
        m_platform.messages.ShowMessage(this, refused);
        return;
    }
    SetCurrentRom(rom);
}

} // namespace lumarc
