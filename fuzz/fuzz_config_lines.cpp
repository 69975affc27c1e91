// The KAVRO.CFG line store on arbitrary bytes: load, write some managed keys,
// save, load again.
//  - lines that were not written stay byte for byte as they were;
//  - a key read after it was written gives back what was written;
//  - a second load and save changes nothing;
//  - the size the list keeps is the size of the text it writes, and the keys
//    found in one pass (asked twice: the second answer is the one kept) are
//    those found one by one.
#include "core/ConfigLines.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

namespace {

const char* const kKeys[] = {
    "FrameSkip",     "AutoFrameSkip", "Player1Device", "Player2Device", "ScanKey1",      "ScanKey2",   "JoyMap1",
    "Execute",       "VideoMode",     "Sound",         "SoundRate",     "Stereo",        "GUIDisable", "Scanlines",
    "Interpolation", "EnterSkip",     "Force8bit",     "SaveDirectory", "GameDirectory", "CopyMethod", "NewGfx",
};
constexpr int kKeyCount = int(sizeof kKeys / sizeof kKeys[0]);

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes choose what to write, the rest is the file.
    const size_t writes = size > 0 ? data[0] % 8 : 0;
    const size_t head = std::min(size, 1 + writes * 2);
    const QByteArray file(reinterpret_cast<const char*>(data) + head, qsizetype(size - head));

    lumarc::ConfigLineList lines;
    lines.SetText(file);
    Check(lines.TextSize() == lines.Text().size());
    const QList<QByteArray> before = lines.Lines();

    QList<bool> written(before.size(), false);
    QList<QByteArray> keys;
    QList<QByteArray> values;
    for (size_t i = 0; i < writes && 2 + i * 2 < head; ++i) {
        const QByteArray key = kKeys[data[1 + i * 2] % kKeyCount];
        const QByteArray value = QByteArray::number(data[2 + i * 2]);
        const qsizetype at = lines.FindKey(key);
        if (at >= 0 && at < written.size())
            written[at] = true;
        lines.SetValue(key, value);
        keys << key;
        values << value;
    }

    // Unwritten lines keep their bytes and their order; appended lines come last.
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!written[i])
            Check(lines.Line(i) == before[i]);
    Check(lines.Count() >= before.size());

    // The last value written for each key reads back.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        bool laterWrite = false;
        for (qsizetype j = i + 1; j < keys.size(); ++j)
            laterWrite = laterWrite || keys[j] == keys[i];
        if (!laterWrite)
            Check(lines.GetValue(keys[i], "?") == values[i]);
    }

    // Saving and loading again is stable.
    const QByteArray saved = lines.Text();
    Check(lines.TextSize() == saved.size());
    QByteArrayView views[kKeyCount];
    for (int k = 0; k < kKeyCount; ++k)
        views[k] = kKeys[k];
    for (int pass = 0; pass < 2; ++pass) {
        qsizetype found[kKeyCount];
        lines.FindKeys(views, found);
        for (int k = 0; k < kKeyCount; ++k)
            Check(found[k] == lines.FindKey(kKeys[k]));
    }
    lumarc::ConfigLineList again;
    again.SetText(saved);
    Check(again.Count() == lines.Count());
    for (qsizetype i = 0; i < lines.Count(); ++i)
        Check(again.Line(i) == lines.Line(i));
    Check(again.Text() == saved);
    return 0;
}
