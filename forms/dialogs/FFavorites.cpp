#include "forms/dialogs/FFavorites.h"

#include "ui_FFavorites.h"

#include "core/DroppedPaths.h"
#include "core/RomTitle.h"
#include "forms/RomOpenDialog.h"
#include "platform/ErrorBoundary.h"
#include "widgets/AccessKeys.h"
#include "widgets/AppFont.h"
#include "widgets/NormalState.h"
#include "widgets/Pictures.h"
#include "widgets/UrlDropTarget.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace lumarc {

namespace {

// Rows of the list box are one line of text high, whatever the style would
// pick, and all as wide as the widest path, so that a long path is scrolled to
// rather than cut off. The list takes one row's size for all (the rows are
// uniform, which keeps long lists quick), so the widest text is measured by
// the dialog and handed in. Each row's tooltip is its whole path.
class FixedRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // What the style adds around the text of this row, around the widest.
        const int margins = size.width() - option.fontMetrics.horizontalAdvance(index.data().toString());
        size.setWidth(qMax(size.width(), m_widestText + margins));
        size.setHeight(option.fontMetrics.height());
        return size;
    }
    int WidestText() const { return m_widestText; }
    void SetWidestText(int width, const QModelIndex& any)
    {
        if (width == m_widestText)
            return;
        m_widestText = width;
        if (any.isValid())
            Q_EMIT sizeHintChanged(any); // the list lays its rows out anew
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), index.data().toString(), view->viewport(), view->visualRect(index));
        return true;
    }

private:
    int m_widestText = 0;
};
} // namespace

TFavoritesDialog::TFavoritesDialog(Platform& platform, const QString& appTitle, QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_platform(platform),
      m_appTitle(appTitle),
      ui(std::make_unique<Ui::TFavoritesDialog>())
{
    ui->setupUi(this);
    RefuseLargeStates(this);
    // The list has no size of its own (a list box is as large as the style
    // says, whatever its text): it takes the designed size, grown with the
    // text.
    ui->FaveListBox->setFixedSize(TextScaled(ui->FaveListBox->minimumSize()));
    ui->FaveListBox->setItemDelegate(new FixedRowDelegate(ui->FaveListBox));
    ui->FaveListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->AddBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFavoritesDialog::AddBtnClick));
    connect(ui->RemoveBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFavoritesDialog::RemoveBtnClick));
    connect(ui->UpBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFavoritesDialog::UpBtnClick));
    connect(ui->DownBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFavoritesDialog::DownBtnClick));
    // The user's selections by mouse or keyboard; moves made by the buttons
    // select quietly and leave the title as it was.
    connect(ui->FaveListBox, &QListWidget::itemSelectionChanged, this, GuardedSlot(this, [this] {
                if (!m_quiet)
                    FaveListBoxClick();
            }));
    new AccessKeys(this);
    UrlDropTarget::Install(ui->FaveListBox->viewport(), &LocalFiles,
                           GuardedSlot(this, &TFavoritesDialog::FaveListBoxDragDrop));
    adjustSize(); // the size the layout fixes, before the dialog is shown
}

TFavoritesDialog::~TFavoritesDialog() = default;

QListWidget* TFavoritesDialog::FaveListBox() const { return ui->FaveListBox; }
QLabel* TFavoritesDialog::RomTitleLabel() const { return ui->RomTitleLabel; }

void TFavoritesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QStringList TFavoritesDialog::Entries() const
{
    QStringList paths;
    const int count = ui->FaveListBox->count();
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths << ui->FaveListBox->item(i)->text();
    return paths;
}

void TFavoritesDialog::SetEntries(const QStringList& paths)
{
    const QScopedValueRollback quiet(m_quiet, true);
    ui->FaveListBox->clear();
    ui->FaveListBox->addItems(paths);
    if (m_hasOwnSwitches)
        for (int i = 0; i < ui->FaveListBox->count(); ++i)
            MarkEntry(*ui->FaveListBox->item(i));
    MeasureEntries();
}

void TFavoritesDialog::SetOwnSwitchesMark(std::function<bool(const QString&)> hasOwnSwitches)
{
    m_hasOwnSwitches = std::move(hasOwnSwitches);
    // The mark stands in the row's line of text, in front of the path.
    const int side = ui->FaveListBox->fontMetrics().height() - 2;
    ui->FaveListBox->setIconSize(QSize(side, side));
    m_ownSwitchesMark = PictureIcon(QStringLiteral("own_switches.svg"));
    QPixmap blank(side, side);
    blank.fill(Qt::transparent);
    m_noMark = QIcon(blank);
    SetEntries(Entries());
}

void TFavoritesDialog::MarkEntry(QListWidgetItem& item) const
{
    if (!m_hasOwnSwitches)
        return;
    // Every entry takes the mark's room, so that the paths stand in one column.
    const bool own = m_hasOwnSwitches(item.text());
    item.setIcon(own ? m_ownSwitchesMark : m_noMark);
    item.setData(Qt::AccessibleDescriptionRole, own ? QStringLiteral("Has switches of its own") : QString());
}

void TFavoritesDialog::AppendEntry(const QString& path)
{
    QListWidget& list = *ui->FaveListBox;
    list.addItem(path);
    MarkEntry(*list.item(list.count() - 1));
    auto* delegate = static_cast<FixedRowDelegate*>(list.itemDelegate());
    delegate->SetWidestText(qMax(delegate->WidestText(), list.fontMetrics().horizontalAdvance(path)),
                            list.model()->index(0, 0));
}

void TFavoritesDialog::MeasureEntries()
{
    QListWidget& list = *ui->FaveListBox;
    const QFontMetrics metrics = list.fontMetrics();
    int widest = 0;
    for (int i = 0; i < list.count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(list.item(i)->text()));
    static_cast<FixedRowDelegate*>(list.itemDelegate())->SetWidestText(widest, list.model()->index(0, 0));
}

int TFavoritesDialog::SelectedIndex() const
{
    const QList<QListWidgetItem*> selected = ui->FaveListBox->selectedItems();
    return selected.isEmpty() ? -1 : ui->FaveListBox->row(selected.first());
}

void TFavoritesDialog::SelectIndex(int index)
{
    const QScopedValueRollback quiet(m_quiet, true);
    QListWidget& list = *ui->FaveListBox;
    if (index < 0 || index >= list.count()) {
        list.clearSelection();
        list.setCurrentRow(-1);
        return;
    }
    list.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void TFavoritesDialog::ExchangeEntries(int a, int b)
{
    QListWidgetItem* first = ui->FaveListBox->item(a);
    QListWidgetItem* second = ui->FaveListBox->item(b);
    const QString text = first->text();
    first->setText(second->text());
    second->setText(text);
    MarkEntry(*first);
    MarkEntry(*second);
}

void TFavoritesDialog::AddBtnClick()
{
    const int selected = SelectedIndex();
    QString fileName = selected >= 0 ? ui->FaveListBox->item(selected)->text() : QString();
    if (!m_platform.openDialog.Execute(this, RomOpenDialogOptions(m_fileDialogFolder), fileName))
        return;
    m_fileDialogFolder = QFileInfo(fileName).path();
    AppendEntry(fileName); // the selection stays where it was
}

void TFavoritesDialog::FaveListBoxDragDrop(const QStringList& files)
{
    for (const QString& path : files)
        AppendEntry(path); // the selection stays where it was
}

void TFavoritesDialog::RemoveBtnClick()
{
    const int selected = SelectedIndex();
    if (selected < 0)
        return;
    const QScopedValueRollback quiet(m_quiet, true);
    delete ui->FaveListBox->takeItem(selected);
    MeasureEntries();
    SelectIndex(-1);
}

void TFavoritesDialog::UpBtnClick()
{
    const int selected = SelectedIndex();
    if (selected < 1)
        return;
    ExchangeEntries(selected, selected - 1);
    SelectIndex(selected - 1);
}

void TFavoritesDialog::DownBtnClick()
{
    const int selected = SelectedIndex();
    if (selected < 0 || selected > ui->FaveListBox->count() - 2)
        return;
    ExchangeEntries(selected, selected + 1);
    SelectIndex(selected + 1);
}

void TFavoritesDialog::FaveListBoxClick()
{
    const int selected = SelectedIndex();
    if (selected < 0)
        return;
    ui->RomTitleLabel->setText(ReadRomTitle(ui->FaveListBox->item(selected)->text()));
    // The label is named "ROM title"; a screen reader reads the title itself
    // as its description.
    ui->RomTitleLabel->setAccessibleDescription(ui->RomTitleLabel->text());
    ui->RomTitleLabel->adjustSize();
}

} // namespace lumarc
