#include "forms/main/FMain.h"

namespace lumarc {

void TMainForm::ConnectFavoriteHandlers() {}
void TMainForm::BuildFavoriteMenus() {}
void TMainForm::ClearFavoriteMenus() {}
void TMainForm::ConfigPopupMenuClick() {}
void TMainForm::FaveClick(QObject*) {}

} // namespace lumarc
