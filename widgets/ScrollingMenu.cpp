#include "widgets/ScrollingMenu.h"

#include <QMenu>
#include <QProxyStyle>

namespace lumarc {

namespace {
// The application's style, but for the one hint.
class ScrollingMenuStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

void MakeMenuScroll(QMenu& menu)
{
    auto* style = new ScrollingMenuStyle;
    style->setParent(&menu); // a widget does not own its style
    menu.setStyle(style);
}

} // namespace lumarc
