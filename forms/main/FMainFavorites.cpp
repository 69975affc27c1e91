// The favourites: one item per favourite ROM in the Favorites menu and in the
// drop-down menu of the Favorites button, and the dialog that edits the list.
#include "forms/main/FMain.h"

#include "core/Errors.h"
#include "core/LauncherUtils.h"
#include "forms/dialogs/FFavorites.h"
#include "ui_FMain.h"

#include <QHash>
#include <QMenu>

namespace lumarc {

namespace {
const QString kFaveStem = QStringLiteral("Fave");
const QString kFavePopupStem = QStringLiteral("FavePopup");

// A menu item's text: an "&" in a path is shown as it stands, not taken as an
// accelerator.
QString MenuText(const QString& path)
{
    return QString(path).replace(u'&', QStringLiteral("&&"));
}

// Removes and destroys the items named stem + 0 .. count-1 that the menu owns.
void RemoveNumberedItems(QMenu& menu, const QString& stem, qsizetype count)
{
    if (count <= 0)
        return;
    QHash<QString, QAction*> owned;
    for (QAction* item : menu.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (item->objectName().startsWith(stem))
            owned.insert(item->objectName(), item);
    // From the last item backwards, so that each removal leaves the front of
    // the menu's lists untouched.
    for (qsizetype i = count - 1; i >= 0; --i) {
        QAction* item = owned.value(stem + QString::number(i));
        if (!item)
            continue;
        menu.removeAction(item);
        delete item;
    }
}
} // namespace

void TMainForm::ConnectFavoriteHandlers()
{
    const auto configure = [this] { Guard([this] { ConfigPopupMenuClick(); }); };
    connect(ui->ConfigureMenu, &QAction::triggered, this, configure);
    if (QAction* popupConfigure = FavoritesPopupMenu()->findChild<QAction*>(QStringLiteral("ConfigPopupMenu")))
        connect(popupConfigure, &QAction::triggered, this, configure);
}

void TMainForm::BuildFavoriteMenus()
{
    QMenu& popup = *FavoritesPopupMenu();
    QMenu& menu = *ui->FavoritesMenu;
    const QStringList& favorites = LauncherUtils::FavoriteList;
    QList<QAction*> popupItems;
    QList<QAction*> menuItems;
    popupItems.reserve(favorites.size());
    menuItems.reserve(favorites.size());

    const auto newItem = [this](QMenu& owner, const QString& stem, int tag, const QString& path) {
        auto* item = new QAction(MenuText(path), &owner);
        item->setObjectName(stem + QString::number(tag));
        item->setProperty("Tag", tag);
        connect(item, &QAction::triggered, this, [this, item] { Guard([this, item] { FaveClick(item); }); });
        return item;
    };
    for (int i = 0; i < favorites.size(); ++i) {
        popupItems << newItem(popup, kFavePopupStem, i, favorites.at(i));
        menuItems << newItem(menu, kFaveStem, i, favorites.at(i));
    }
    popup.addActions(popupItems);
    menu.addActions(menuItems);
}

void TMainForm::ClearFavoriteMenus()
{
    // The menus were built from the list as it still is.
    const qsizetype count = LauncherUtils::FavoriteList.size();
    RemoveNumberedItems(*FavoritesPopupMenu(), kFavePopupStem, count);
    RemoveNumberedItems(*ui->FavoritesMenu, kFaveStem, count);
}

void TMainForm::ConfigPopupMenuClick()
{
    TFavoritesDialog dialog(m_platform, this);
    dialog.SetEntries(LauncherUtils::FavoriteList);
    if (dialog.exec() != mrOk)
        return;
    ClearFavoriteMenus();
    LauncherUtils::FavoriteList = dialog.Entries();
    BuildFavoriteMenus();
}

void TMainForm::FaveClick(QObject* sender)
{
    const int tag = sender ? sender->property("Tag").toInt() : -1;
    const QStringList& favorites = LauncherUtils::FavoriteList;
    if (tag < 0 || tag >= favorites.size())
        throw LumarcError(QStringLiteral("List index out of bounds (%1)").arg(tag));
    SetCurrentRom(favorites.at(tag));
}

} // namespace lumarc
