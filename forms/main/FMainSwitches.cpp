#include "forms/main/FMain.h"

namespace lumarc {

void TMainForm::ConnectSwitchHandlers() {}
void TMainForm::SwitchCheckClick(QObject*) {}
void TMainForm::GammaSpinChanging(int) {}
void TMainForm::GammaSpinClick(int) {}
void TMainForm::SyncSwitchChecks() {}

} // namespace lumarc
