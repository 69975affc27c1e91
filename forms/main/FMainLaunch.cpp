#include "forms/main/FMain.h"

namespace lumarc {

void TMainForm::ConnectLaunchHandlers() {}
void TMainForm::OpenClick() {}
void TMainForm::RunClick() {}
void TMainForm::SetCurrentRom(const QString&) {}

} // namespace lumarc
