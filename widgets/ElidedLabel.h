#pragma once
// A one-line label that never widens its window: a text longer than the
// room it is given shows cut in the middle with "…" (the caller says the
// whole of it elsewhere: a tooltip, the accessible description). It takes
// the room its layout gives it (its width hint is none), and follows its
// width as that changes. Its text is data: an "&" in it is shown as it is
// and marks no access key.
#include <QLabel>
#include <QString>

namespace lumarc {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The whole text, as set; text() is what is shown.
    const QString& FullText() const { return m_fullText; }
    void SetFullText(const QString& text);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Elide();

    QString m_fullText;
};

} // namespace lumarc
