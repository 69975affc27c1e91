// The scan codes of the keyboard dialog on arbitrary key events: whatever
// the native code, the key and the modifiers,
//  - every code is 0 (no key) or a set-1 code of the keyboard, 1 to 88;
//  - a native XKB keycode above 8 decides alone: the key and the modifiers
//    then change nothing;
//  - a native code of 8 or less gives the code of the key and modifiers;
//  - the evdev codes of the PC keyboard's keys are their own set-1 codes.
// The input is read as three little-endian 32-bit numbers: the native scan
// code, the Qt key and the keyboard modifiers.
#include "platform/KeyTranslation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsCode(quint16 code) { return code <= 88; }

quint32 Number(const uint8_t* data, size_t size, size_t at)
{
    uint8_t bytes[4] = {};
    if (at < size)
        std::memcpy(bytes, data + at, std::min<size_t>(4, size - at));
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const quint32 native = Number(data, size, 0);
    const int key = int(Number(data, size, 4));
    const Qt::KeyboardModifiers modifiers = Qt::KeyboardModifiers::fromInt(int(Number(data, size, 8)));

    const quint16 fromKey = lumarc::ScanCodeFromKey(key, modifiers);
    Check(IsCode(fromKey));
    const quint16 fromNative = lumarc::ScanCodeFromXkbKeycode(native, key, modifiers);
    Check(IsCode(fromNative));

    if (native <= 8) {
        Check(fromNative == fromKey);
    } else {
        Check(lumarc::ScanCodeFromXkbKeycode(native, 0, {}) == fromNative);
        Check(lumarc::ScanCodeFromXkbKeycode(native, Qt::Key_A, Qt::KeypadModifier) == fromNative);
        const quint32 evdev = native - 8;
        if ((evdev >= 1 && evdev <= 83) || (evdev >= 86 && evdev <= 88))
            Check(fromNative == evdev);
    }
    return 0;
}
