#pragma once
// The game pads through SDL's joystick subsystem (no video, no audio). SDL is
// initialised when a session opens and shut down when it closes, so a program
// that never opens one never starts SDL.
#include "platform/Platform.h"

namespace lumarc {

class SdlGamepads final : public IGamepads {
public:
    // nullptr when SDL's joystick subsystem does not start.
    std::unique_ptr<IGamepadSession> Open() override;
};

} // namespace lumarc
