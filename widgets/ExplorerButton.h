#pragma once
// A flat toolbar button with a 20 x 20 picture above its caption (design
// pixels at the design font: both grow with the text, widgets/AppFont). While the
// mouse is elsewhere (or the button is disabled) it shows the grey version of
// its picture and a subdued caption; under the mouse, the colour picture and
// the caption in the palette's button text. Both stay readable on light and
// dark colour schemes. It clicks on release over the button. A button with a
// drop-down menu opens the menu below its left edge when pressed (by the
// mouse or its Alt+letter accelerator) and marks this with a small arrow
// beside the picture.
//
// Pictures: setNormalPicture / setGreyPicture (resource or file paths, SVG
// or bitmap) or setPictures (icons). The dynamic property "Picture" set to a
// stem, e.g. "open", takes ":/open.svg" and ":/open_grey.svg". Without a
// grey picture, a desaturated rendering of the normal one is shown. Each
// picture is rendered once per size (widgets/Pictures keeps the renderings),
// and only when it is first shown.
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QToolButton>

namespace lumarc {

class ExplorerButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString normalPicture READ normalPicture WRITE setNormalPicture)
    Q_PROPERTY(QString greyPicture READ greyPicture WRITE setGreyPicture)

public:
    static constexpr int PictureSide = 20;

    explicit ExplorerButton(QWidget* parent = nullptr);

    QString normalPicture() const { return m_normalPath; }
    QString greyPicture() const { return m_greyPath; }
    void setNormalPicture(const QString& path);
    void setGreyPicture(const QString& path);
    void setPictures(const QIcon& normal, const QIcon& grey = QIcon());

    // The menu dropped down when the button is pressed; nullptr for none.
    // The button does not own it.
    void setDropDownMenu(QMenu* menu);
    QMenu* dropDownMenu() const { return m_menu; }
    // Drops the menu down below the button's left edge, as a press does, and
    // returns when it closes; nothing without a menu.
    void DropDown();

    // Whether the mouse is over the button (the colour look).
    bool isHot() const { return m_hot; }
    // Where the picture is drawn (without the pressed offset), at the text size.
    QRect pictureRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void SetHot(bool hot);
    QPixmap PictureFor(bool colour);

    QString m_normalPath;
    QString m_greyPath;
    QIcon m_normalIcon;
    QIcon m_greyIcon;
    QPixmap m_normalCache;
    QPixmap m_greyCache;
    qreal m_cacheRatio = 0;
    QPointer<QMenu> m_menu;
    bool m_hot = false;
    bool m_menuOpen = false;
};

} // namespace lumarc
