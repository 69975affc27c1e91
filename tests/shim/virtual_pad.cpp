// A game pad that a test plugs into the real program and pulls out again:
// loaded into the program with LD_PRELOAD, it reads commands, one a line,
// from the named pipe in $LUMARC_TEST_PAD and works SDL's virtual joystick
// in the program's own SDL (the library the program loaded; none is loaded
// here), from a thread of its own, as the kernel's hot-plug does:
//
//   plug          attaches a pad of 12 buttons named "Lumarc Test Pad"
//   press N       holds down its button N (from 0)
//   release N     lets it go
//   unplug        detaches it
//
// SDL must be running (the joystick dialog open) for each; what each did,
// or why not, goes to the standard error, which the test shows when it
// fails.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <type_traits>

namespace {

struct Sdl {
    decltype(&SDL_WasInit) WasInit = nullptr;
    decltype(&SDL_JoystickAttachVirtualEx) AttachVirtualEx = nullptr;
    decltype(&SDL_JoystickDetachVirtual) DetachVirtual = nullptr;
    decltype(&SDL_NumJoysticks) NumJoysticks = nullptr;
    decltype(&SDL_JoystickGetDeviceInstanceID) DeviceInstanceID = nullptr;
    decltype(&SDL_JoystickFromInstanceID) FromInstanceID = nullptr;
    decltype(&SDL_JoystickSetVirtualButton) SetVirtualButton = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;

    // The program's SDL, once it has loaded it and started its joysticks.
    bool Find()
    {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return false;
        const auto take = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        const bool found = take(WasInit, "SDL_WasInit") && take(AttachVirtualEx, "SDL_JoystickAttachVirtualEx")
            && take(DetachVirtual, "SDL_JoystickDetachVirtual") && take(NumJoysticks, "SDL_NumJoysticks")
            && take(DeviceInstanceID, "SDL_JoystickGetDeviceInstanceID")
            && take(FromInstanceID, "SDL_JoystickFromInstanceID")
            && take(SetVirtualButton, "SDL_JoystickSetVirtualButton") && take(GetError, "SDL_GetError");
        dlclose(library); // the program holds it
        return found && WasInit(SDL_INIT_JOYSTICK) != 0;
    }
};

SDL_JoystickID g_pad = -1;

void Say(const char* what, const char* detail = "") { std::fprintf(stderr, "virtual pad: %s%s\n", what, detail); }

void Run(const char* line)
{
    Sdl sdl;
    if (!sdl.Find()) {
        Say("SDL is not running for: ", line);
        return;
    }
    int button = 0;
    if (std::strcmp(line, "plug") == 0) {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.nbuttons = 12;
        desc.name = "Lumarc Test Pad";
        const int index = sdl.AttachVirtualEx(&desc);
        g_pad = index < 0 ? -1 : sdl.DeviceInstanceID(index);
        Say(g_pad < 0 ? "not plugged: " : "plugged", g_pad < 0 ? sdl.GetError() : "");
    } else if (std::strcmp(line, "unplug") == 0) {
        for (int index = 0; index < sdl.NumJoysticks(); ++index)
            if (g_pad >= 0 && sdl.DeviceInstanceID(index) == g_pad) {
                Say(sdl.DetachVirtual(index) == 0 ? "unplugged" : "not unplugged");
                g_pad = -1;
                return;
            }
        Say("not plugged in");
    } else if (std::sscanf(line, "press %d", &button) == 1 || std::sscanf(line, "release %d", &button) == 1) {
        // The program has the pad open once it names it.
        SDL_Joystick* joystick = g_pad < 0 ? nullptr : sdl.FromInstanceID(g_pad);
        const Uint8 state = line[0] == 'p' ? SDL_PRESSED : SDL_RELEASED;
        Say(joystick && sdl.SetVirtualButton(joystick, button, state) == 0 ? "done: " : "not done: ", line);
    } else {
        Say("no such command: ", line);
    }
}

void* ReadCommands(void* path)
{
    FILE* commands = std::fopen(static_cast<const char*>(path), "r");
    if (!commands) {
        Say("cannot open the pipe ", static_cast<const char*>(path));
        return nullptr;
    }
    char line[64];
    while (std::fgets(line, sizeof line, commands)) {
        line[std::strcspn(line, "\n")] = '\0';
        Run(line);
    }
    std::fclose(commands);
    return nullptr;
}

__attribute__((constructor)) void Start()
{
    const char* path = std::getenv("LUMARC_TEST_PAD");
    if (!path || !*path)
        return;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, ReadCommands, const_cast<char*>(path)) == 0)
        pthread_detach(thread);
}

} // namespace
