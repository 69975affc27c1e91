// The favourites: one item per favourite ROM in the Favorites menu and in the
// drop-down menu of the Favorites button, and the dialog that edits the list.
#include "forms/main/FMain.h"

#include "core/Errors.h"
#include "core/LauncherUtils.h"
#include "forms/StringTable.h"
#include "forms/dialogs/FFavorites.h"
#include "platform/ErrorBoundary.h"
#include "platform/OwnedDialog.h"
#include "ui_FMain.h"
#include "widgets/AccessKeys.h"
#include "widgets/ScrollingMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>

namespace lumarc {

namespace {
const QString kFaveStem = QStringLiteral("Fave");
const QString kFavePopupStem = QStringLiteral("FavePopup");

// A menu item's text: the path as it stands. An "&" is not taken as an
// accelerator, and a tab (which a menu takes as the start of a right-aligned
// shortcut) shows as the blank it is.
QString MenuText(const QString& path) { return LiteralCaption(path).replace(u'\t', u' '); }

// The text of a favourite's item, marked when its file is gone (looked at
// whenever the menu holding it is shown).
QString ItemText(const QString& path)
{
    return QFileInfo::exists(path) ? MenuText(path) : MenuText(path) + QStringLiteral(" (missing)");
}

// The items are made when a menu is about to be shown, not when the menus are
// built: a start with a long list makes none, and only the menu that is
// opened pays for its own. A menu holds the first kPageSize favourites and,
// for a longer list, one submenu ("page") for each further kPageSize of
// them, filled in one pass when it is first opened. Qt inserts an action into
// a menu in time that grows with the menu's length and lays out every action
// of a menu it shows, so no menu holds more than a page: the first opening of
// a menu takes the same time for a thousand favourites as for a million.
//
// What a menu shows of the favourites (its items and pages) is owned by one
// holder object below it, so that the items are found by name below the menu
// like any component it owns, and clearing deletes the holder.
constexpr qsizetype kPageSize = 1000;
const QString kHolderName = QStringLiteral("FavoriteItems");
const char kPendingProperty[] = "lumarcFavoritesPending";

const QString kPageStem = QStringLiteral("FavoritesPage");

QObject* FindHolder(QMenu& menu) { return menu.findChild<QObject*>(kHolderName, Qt::FindDirectChildrenOnly); }

// The items of positions [first, end) of the list, appended to the menu in
// one go, owned by `owner`.
void AddFavoriteItems(TMainForm& form, QMenu& menu, QObject& owner, const QString& stem, qsizetype first, qsizetype end)
{
    const QStringList& favorites = form.state().FavoriteList;
    QList<QAction*> items;
    items.reserve(end - first);
    for (qsizetype i = first; i < end; ++i) {
        auto* item = new QAction(ItemText(favorites.at(i)), &owner);
        item->setObjectName(stem + QString::number(i));
        item->setProperty("Tag", int(i));
        QObject::connect(item, &QAction::triggered, &form, GuardedSlot(&form, [&form, item] { form.FaveClick(item); }));
        items << item;
    }
    menu.addActions(items);
}

// The marks of the favourites' items that the menu (or a page of it)
// shows, as their files are now.
void MarkMissing(TMainForm& form, QMenu& menu)
{
    const QStringList& favorites = form.state().FavoriteList;
    for (QAction* item : menu.actions()) {
        const QVariant tag = item->property("Tag");
        if (!tag.isValid() || tag.toInt() < 0 || tag.toInt() >= favorites.size())
            continue;
        if (const QString text = ItemText(favorites.at(tag.toInt())); item->text() != text)
            item->setText(text);
    }
}

// Takes the favourites' items and pages out of the menu and destroys them.
void RemoveFavoriteItems(QMenu& menu)
{
    QObject* holder = FindHolder(menu);
    const QList<QMenu*> pages = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    QList<QAction*> keep;
    for (QAction* item : menu.actions())
        if (item->parent() != holder && !pages.contains(item->menu()))
            keep << item;
    if (keep.size() != menu.actions().size()) {
        // Out of the menu in one go: removing one by one would search the
        // whole menu for each.
        for (QAction* item : menu.actions())
            menu.removeAction(item);
        menu.addActions(keep);
    }
    delete holder;
    for (QMenu* page : pages)
        if (page->objectName().startsWith(kPageStem))
            delete page;
}

// Fills the menu, when it is about to be shown after a build: its own page
// of favourites, then a submenu per further page, each filled when it is
// first shown.
void AttachPendingFavorites(TMainForm& form, QMenu& menu, const QString& stem)
{
    if (!menu.property(kPendingProperty).toBool()) {
        MarkMissing(form, menu);
        return;
    }
    menu.setProperty(kPendingProperty, false);
    RemoveFavoriteItems(menu);
    auto* holder = new QObject(&menu);
    holder->setObjectName(kHolderName);
    const qsizetype count = form.state().FavoriteList.size();
    AddFavoriteItems(form, menu, *holder, stem, 0, std::min(count, kPageSize));
    if (count <= kPageSize)
        return;
    auto* separator = new QAction(holder);
    separator->setSeparator(true);
    QList<QAction*> pageItems{separator};
    for (qsizetype first = kPageSize; first < count; first += kPageSize) {
        const qsizetype end = std::min(count, first + kPageSize);
        // A page is a widget, so the menu is its parent.
        auto* page = new QMenu(QStringLiteral("Favorites %1 to %2").arg(first + 1).arg(end), &menu);
        page->setObjectName(kPageStem + QString::number(first / kPageSize));
        MakeMenuScroll(*page);
        QObject::connect(page, &QMenu::aboutToShow, &form, GuardedSlot(&form, [&form, page, stem, first, end] {
                             if (page->actions().isEmpty())
                                 AddFavoriteItems(form, *page, *page, stem, first, end);
                             else
                                 MarkMissing(form, *page);
                         }));
        pageItems << page->menuAction();
    }
    menu.addActions(pageItems);
}

} // namespace

void TMainForm::ConnectFavoriteHandlers()
{
    const auto configure = GuardedSlot(this, &TMainForm::ConfigPopupMenuClick);
    connect(ui->ConfigureMenu, &QAction::triggered, this, configure);
    MakeMenuScroll(*ui->FavoritesMenu);
    MakeMenuScroll(*FavoritesPopupMenu());
    connect(ui->FavoritesMenu, &QMenu::aboutToShow, this,
            GuardedSlot(this, [this] { AttachPendingFavorites(*this, *ui->FavoritesMenu, kFaveStem); }));
    connect(FavoritesPopupMenu(), &QMenu::aboutToShow, this,
            GuardedSlot(this, [this] { AttachPendingFavorites(*this, *FavoritesPopupMenu(), kFavePopupStem); }));
    if (QAction* popupConfigure = FavoritesPopupMenu()->findChild<QAction*>(QStringLiteral("ConfigPopupMenu")))
        connect(popupConfigure, &QAction::triggered, this, configure);
}

void TMainForm::BuildFavoriteMenus()
{
    // The items come when each menu is about to be shown.
    const bool any = !m_state.FavoriteList.isEmpty();
    FavoritesPopupMenu()->setProperty(kPendingProperty, any);
    ui->FavoritesMenu->setProperty(kPendingProperty, any);
}

void TMainForm::ClearFavoriteMenus()
{
    for (QMenu* menu : {FavoritesPopupMenu(), static_cast<QMenu*>(ui->FavoritesMenu)}) {
        menu->setProperty(kPendingProperty, false);
        RemoveFavoriteItems(*menu);
    }
}

void TMainForm::ConfigPopupMenuClick()
{
    // Should its loop delete the window (and the dialog with it), nothing is
    // touched after.
    const QPointer<TMainForm> self(this);
    OwnedDialog<TFavoritesDialog> dialog(m_platform, m_state.AppTitle, this);
    dialog->SetOwnSwitchesQuery(OwnSwitchesQuery());
    dialog->SetEntries(m_state.FavoriteList);
    const QString folder = FileDialogFolder();
    dialog->SetFileDialogFolder(folder);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self || !dialog)
        return;
    // One store for both: the list on OK, and where Add's file dialog was.
    const bool folderChanged = dialog->FileDialogFolder() != folder;
    if (folderChanged) {
        m_lastRomFolder = dialog->FileDialogFolder();
        m_lastRomFolderSet = true;
    }
    if (accepted)
        SetFavorites(dialog->Entries());
    else if (folderChanged)
        StoreOwnSettings();
    // A double-click on an entry: its ROM is played, as Run plays it.
    if (accepted && !dialog->PlayRequest().isEmpty()) {
        SetCurrentRom(dialog->PlayRequest());
        RunClick();
    }
}

void TMainForm::SetFavorites(const QStringList& favorites)
{
    ClearFavoriteMenus(); // while the list still holds what the menus were built from
    if (favorites != m_state.FavoriteList)
        m_favoritesChanged = true;
    m_state.FavoriteList = favorites;
    BuildFavoriteMenus();
    StoreOwnSettings();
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
    const QString rom = favorites.at(tag);
    if (const QString refused = RomRefusedText(rom, true); !refused.isEmpty()) {
        // One whose file is gone can be located or removed.
        if (QDir::isAbsolutePath(rom) && !rom.contains(QChar(u'\0')) && !QFileInfo::exists(rom))
            OfferForMissingFavorite(rom);
        else
            m_platform.messages.ShowMessage(this, refused);
        return;
    }
    SetCurrentRom(rom);
}

} // namespace lumarc
