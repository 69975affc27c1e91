#include "platform/SdlGamepads.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace lumarc {

namespace {

// One open SDL session: the joystick subsystem is initialised (by Open) for
// as long as it lives. Every joystick is opened, because SDL reports the
// buttons of open joysticks only.
class SdlGamepadSession final : public IGamepadSession {
public:
    SdlGamepadSession()
    {
        // The pads present now, so that their names are known before the
        // first look at the events (their "added" events come later and are
        // then taken as known).
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            OpenPad(index);
    }

    ~SdlGamepadSession() override
    {
        for (const Pad& pad : m_pads)
            SDL_JoystickClose(pad.joystick);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    SdlGamepadSession(const SdlGamepadSession&) = delete;
    SdlGamepadSession& operator=(const SdlGamepadSession&) = delete;

    QList<GamepadEvent> TakeEvents() override
    {
        QList<GamepadEvent> events;
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1) {
            switch (event.type) {
            case SDL_JOYDEVICEADDED:
                if (OpenPad(event.jdevice.which))
                    events.append(GamepadEvent{GamepadEvent::PadsChanged});
                break;
            case SDL_JOYDEVICEREMOVED:
                if (ClosePad(event.jdevice.which))
                    events.append(GamepadEvent{GamepadEvent::PadsChanged});
                break;
            case SDL_JOYBUTTONDOWN:
                events.append(GamepadEvent{GamepadEvent::ButtonPressed, event.jbutton.button});
                break;
            default:
                break;
            }
        }
        return events;
    }

    QStringList PadNames() const override
    {
        QStringList names;
        for (const Pad& pad : m_pads)
            names.append(pad.name);
        return names;
    }

private:
    struct Pad {
        SDL_JoystickID id;
        SDL_Joystick* joystick;
        QString name;
    };

    // Opens the joystick of the device index unless it is open already; a
    // joystick that does not open is left out. Whether one was opened.
    bool OpenPad(int deviceIndex)
    {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        if (id < 0 || FindPad(id) != m_pads.end())
            return false;
        SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
        if (!joystick)
            return false;
        QString name = QString::fromUtf8(SDL_JoystickName(joystick)).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Joystick");
        m_pads.push_back(Pad{SDL_JoystickInstanceID(joystick), joystick, name});
        return true;
    }

    bool ClosePad(SDL_JoystickID id)
    {
        const auto pad = FindPad(id);
        if (pad == m_pads.end())
            return false;
        SDL_JoystickClose(pad->joystick);
        m_pads.erase(pad);
        return true;
    }

    std::vector<Pad>::iterator FindPad(SDL_JoystickID id)
    {
        return std::find_if(m_pads.begin(), m_pads.end(), [id](const Pad& pad) { return pad.id == id; });
    }

    std::vector<Pad> m_pads;
};

} // namespace

std::unique_ptr<IGamepadSession> SdlGamepads::Open()
{
    // Lumarc keeps the signals to itself: SDL would turn SIGINT and SIGTERM
    // into quit events that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return nullptr;
    return std::make_unique<SdlGamepadSession>();
}

} // namespace lumarc
