#include "platform/SdlGamepads.h"

#include <QFileInfo>
#include <QLibrary>

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace lumarc {

namespace {

// The functions of SDL that the sessions call, taken from the library once
// it is loaded. Only SDL's header is used at build time.
struct SdlApi {
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_NumJoysticks) NumJoysticks = nullptr;
    decltype(&SDL_JoystickGetDeviceInstanceID) JoystickGetDeviceInstanceID = nullptr;
    decltype(&SDL_JoystickOpen) JoystickOpen = nullptr;
    decltype(&SDL_JoystickName) JoystickName = nullptr;
    decltype(&SDL_JoystickInstanceID) JoystickInstanceID = nullptr;
    decltype(&SDL_JoystickClose) JoystickClose = nullptr;
    decltype(&SDL_PollEvent) PollEvent = nullptr;

    // Every function, or false. The library stays loaded for the rest of
    // the run: SDL may keep threads of its own after its last shutdown.
    bool Load(const QString& file)
    {
        QLibrary library(file);
        if (!library.load())
            return false;
        const auto take = [&library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        return take(SetHint, "SDL_SetHint") && take(InitSubSystem, "SDL_InitSubSystem")
            && take(QuitSubSystem, "SDL_QuitSubSystem") && take(NumJoysticks, "SDL_NumJoysticks")
            && take(JoystickGetDeviceInstanceID, "SDL_JoystickGetDeviceInstanceID")
            && take(JoystickOpen, "SDL_JoystickOpen") && take(JoystickName, "SDL_JoystickName")
            && take(JoystickInstanceID, "SDL_JoystickInstanceID") && take(JoystickClose, "SDL_JoystickClose")
            && take(PollEvent, "SDL_PollEvent");
    }
};

// The library of each file name, loaded at its first use; nullptr when it
// could not be.
const SdlApi* LoadedSdl(const QString& file)
{
    static std::vector<std::pair<QString, std::unique_ptr<SdlApi>>> loaded; // GUI thread only
    for (const auto& [name, api] : loaded)
        if (name == file)
            return api.get();
    auto api = std::make_unique<SdlApi>();
    if (!api->Load(file))
        api.reset();
    loaded.emplace_back(file, std::move(api));
    return loaded.back().second.get();
}

// One open SDL session: the joystick subsystem is initialised (by Open) for
// as long as it lives. Every joystick is opened, because SDL reports the
// buttons of open joysticks only.
class SdlGamepadSession final : public IGamepadSession {
public:
    explicit SdlGamepadSession(const SdlApi& sdl) : m_sdl(sdl)
    {
        // The pads present now, so that their names are known before the
        // first look at the events (their "added" events come later and are
        // then taken as known).
        for (int index = 0; index < m_sdl.NumJoysticks(); ++index)
            OpenPad(index);
    }

    ~SdlGamepadSession() override
    {
        for (const Pad& pad : m_pads)
            m_sdl.JoystickClose(pad.joystick);
        m_sdl.QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    SdlGamepadSession(const SdlGamepadSession&) = delete;
    SdlGamepadSession& operator=(const SdlGamepadSession&) = delete;

    QList<GamepadEvent> TakeEvents() override
    {
        QList<GamepadEvent> events;
        SDL_Event event;
        while (m_sdl.PollEvent(&event) == 1) {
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
        const SDL_JoystickID id = m_sdl.JoystickGetDeviceInstanceID(deviceIndex);
        if (id < 0 || FindPad(id) != m_pads.end())
            return false;
        SDL_Joystick* joystick = m_sdl.JoystickOpen(deviceIndex);
        if (!joystick)
            return false;
        QString name = QString::fromUtf8(m_sdl.JoystickName(joystick)).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Joystick");
        m_pads.push_back(Pad{m_sdl.JoystickInstanceID(joystick), joystick, name});
        return true;
    }

    bool ClosePad(SDL_JoystickID id)
    {
        const auto pad = FindPad(id);
        if (pad == m_pads.end())
            return false;
        m_sdl.JoystickClose(pad->joystick);
        m_pads.erase(pad);
        return true;
    }

    std::vector<Pad>::iterator FindPad(SDL_JoystickID id)
    {
        return std::find_if(m_pads.begin(), m_pads.end(), [id](const Pad& pad) { return pad.id == id; });
    }

    const SdlApi& m_sdl;
    std::vector<Pad> m_pads;
};

} // namespace

SdlGamepads::SdlGamepads(QString library, QString udevControl)
    : m_library(std::move(library)), m_udevControl(std::move(udevControl))
{
}

std::unique_ptr<IGamepadSession> SdlGamepads::Open()
{
    const SdlApi* sdl = LoadedSdl(m_library);
    if (!sdl)
        return nullptr;
    // Lumarc keeps the signals to itself: SDL would turn SIGINT and SIGTERM
    // into quit events that nobody reads.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // No udev daemon: SDL finds and follows the pads in /dev/input itself.
    if (!QFileInfo::exists(m_udevControl)) {
        sdl->SetHint("SDL_JOYSTICK_DISABLE_UDEV", "1");
        sdl->SetHint("SDL_HIDAPI_JOYSTICK_DISABLE_UDEV", "1");
    }
    if (sdl->InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return nullptr;
    return std::make_unique<SdlGamepadSession>(*sdl);
}

} // namespace lumarc
