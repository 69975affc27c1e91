#include "forms/main/FMain.h"

namespace lumarc {

void TMainForm::ConnectInputHandlers() {}
void TMainForm::ScanKeyButtonClick(QObject*) {}
void TMainForm::JoystickButtonClick() {}

} // namespace lumarc
