#pragma once
// The game pads through SDL's joystick subsystem (no video, no audio). The
// SDL library is loaded when a session first opens (the joystick dialog is
// shown), not with the program: a start that never reads a pad loads none of
// it and the libraries it pulls in. SDL is initialised while a session is
// open and shut down when it closes.
#include "platform/Platform.h"

#include <QString>

namespace lumarc {

class SdlGamepads final : public IGamepads {
public:
    // library: the file name (or path) of the SDL 2 library to load;
    // udevControl: the socket that is there while the udev daemon runs.
    explicit SdlGamepads(QString library = QStringLiteral("libSDL2-2.0.so.0"),
                         QString udevControl = QStringLiteral("/run/udev/control"));
    // nullptr when the library cannot be loaded or lacks what is needed, or
    // SDL's joystick subsystem does not start: there are then no pads.
    std::unique_ptr<IGamepadSession> Open() override;

private:
    QString m_library;
    QString m_udevControl;
};

} // namespace lumarc
