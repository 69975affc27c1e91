/*
 * Builds the modal boxes from Qt's widgets, runs each one's event loop and turns the button
 * pressed into the caller's own terms. MessageBox and ShowMessage both end in DetailedMessageBox,
 * while ChoiceBox and InputQuery build their own. An OwnedDialog holds the box for the one call,
 * and after exec it is tested before it is read, since its owner may have gone meanwhile.
 */
#include "platform/QtPlatform.h"

#include "platform/OwnedDialog.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace lumarc {

namespace {

QMessageBox::Icon ToQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The buttons in order; the first is the default, as on the platform's box.
QList<QMessageBox::StandardButton> ToQt(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return {QMessageBox::Ok};
    case MsgButtons::OkCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case MsgButtons::YesNoCancel:
    case MsgButtons::YesNoCancelDefaultNo:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    }
    return {QMessageBox::Ok};
}

MsgResult ToResult(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    // ToQt adds only the four above; anything else counts as Cancel, so it cannot pass for a Yes.
    default:
        return MsgResult::Cancel;
    }
}

} // namespace

QtMessageBoxes::QtMessageBoxes(QString applicationTitle) : m_applicationTitle(std::move(applicationTitle)) {}

MsgResult QtMessageBoxes::MessageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                                     MsgIcon icon)
{
    // Empty details give a box without a details area, so both kinds share one path and one rule
    // for closing.
    return DetailedMessageBox(owner, text, QString(), caption, buttons, icon);
}

MsgResult QtMessageBoxes::DetailedMessageBox(QWidget* owner, const QString& text, const QString& details,
                                             const QString& caption, MsgButtons buttons, MsgIcon icon)
{
    OwnedDialog<QMessageBox> box(owner);
    box->setWindowTitle(caption);
    box->setTextFormat(Qt::PlainText); // "Dir <...>" and file names are shown as typed
    box->setText(text);
    box->setIcon(ToQt(icon));
    const QList<QMessageBox::StandardButton> order = ToQt(buttons);
    for (QMessageBox::StandardButton button : order)
        box->addButton(button);
    const bool defaultNo = buttons == MsgButtons::YesNoDefaultNo || buttons == MsgButtons::YesNoCancelDefaultNo;
    // The first button is Yes in every set that has one, so the DefaultNo sets need No named here:
    // YesNoCancelDefaultNo gives Yes, No, Cancel, and Enter presses No.
    box->setDefaultButton(defaultNo ? QMessageBox::No : order.first());
    box->setDetailedText(details); // none when empty
    box->exec();
    // Closing the box answers its escape button (No, Cancel or OK), and so
    // does a box that went with its owner.
    QAbstractButton* clicked = box ? box->clickedButton() : nullptr;
    // The answer is then one the box offered: Ok where it stood alone, No where there is no
    // Cancel, and Cancel for the rest.
    if (!clicked)
        return buttons == MsgButtons::Ok                                            ? MsgResult::Ok
            : buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoDefaultNo ? MsgResult::No
                                                                                    : MsgResult::Cancel;
    return ToResult(box->standardButton(clicked));
}

void QtMessageBoxes::ShowMessage(QWidget* owner, const QString& text)
{
    MessageBox(owner, text, m_applicationTitle, MsgButtons::Ok, MsgIcon::None);
}

int QtMessageBoxes::ChoiceBox(QWidget* owner, const QString& text, const QString& caption, const QStringList& choices,
                              MsgIcon icon)
{
    OwnedDialog<QMessageBox> box(owner);
    box->setWindowTitle(caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setIcon(ToQt(icon));
    // Filled in the order of choices, so a button's index here is the answer: the second choice
    // gives 1. Cancel is kept out of the list, so indexOf answers -1 for it.
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices)
        buttons << box->addButton(choice, QMessageBox::ActionRole);
    box->addButton(QMessageBox::Cancel); // also Escape and the close box
    // Without choices there is no first button to take, and Cancel stands alone. The cast holds
    // because addButton made each one a QPushButton.
    if (!buttons.isEmpty())
        box->setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    box->exec();
    // A box that went with its owner answers Cancel.
    return box ? int(buttons.indexOf(box->clickedButton())) : -1;
}

bool QtInputBox::InputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value)
{
    OwnedDialog<QInputDialog> dialog(owner);
    dialog->setWindowTitle(caption);
    dialog->setLabelText(prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextValue(value);
    // On false, value keeps the text the caller put in; it is replaced only after OK.
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return false;
    value = dialog->textValue();
    return true;
}

} // namespace lumarc
