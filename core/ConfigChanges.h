#pragma once
// What a save of the configuration does to the file's lines: which lines it
// replaces and which it appends, from the lines before and after the
// settings were written into them. Shown in Apply's question, one click away.
#include "core/ConfigLines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace lumarc {

struct ConfigLineChange {
    enum Kind { Changed, Appended, Removed };
    Kind kind = Changed;
    qsizetype line = 0; // index of the line, counted from 0
    QByteArray before;  // Changed, Removed: the line the file holds
    QByteArray after;   // Changed, Appended: the line written
    friend bool operator==(const ConfigLineChange&, const ConfigLineChange&) = default;
};

struct ConfigChanges {
    // The lines that differ, in line order: changed lines, then lines
    // appended after the old last line (or removed from its end).
    QList<ConfigLineChange> lines;
    // The file's bytes differ from the lines as they are written, apart from
    // the lines themselves: line ends other than CR LF, no end on the last
    // line. The save writes every line with CR LF.
    bool lineEndsChange = false;
};

// Compares line by line: the saves of the settings replace lines in place
// and append, and never move one.
ConfigChanges CompareConfigLines(const ConfigLineList& before, const ConfigLineList& after);
// The same for the bytes of a file, split as a load would, and the lines that
// replace them.
ConfigChanges CompareConfigFile(QByteArrayView fileBytes, const ConfigLineList& after);
// The same for a file already split into its lines (fileLines, as a load
// splits fileSize bytes; a size of 0 for no file).
ConfigChanges CompareConfigFile(const ConfigLineList& fileLines, qint64 fileSize, const ConfigLineList& after);

// One line's bytes as text to show: valid UTF-8 as its characters, every
// other byte and every control character but the tab as \xNN, a backslash as
// "\\", so that no byte is lost or passes for another. Text beyond maxChars
// characters is cut and the count of the bytes left out is said.
QString VisibleLineText(QByteArrayView line, qsizetype maxChars = 200);

// For a changed or appended line of a pad's list (ScanKey1, ScanKey2, the
// joystick map), its changes by player and button ("Player 2: A D ->
// RIGHT"), from the line it replaces or, for a key the file lacked, from the
// key's default; empty for every other line and when no slot changed.
QString PadChangesText(const ConfigLineChange& change);

// The most changes the details show; the rest are counted.
inline constexpr qsizetype kMaxShownChanges = 40;

// The details of Apply's question: for each changed line its number, the old
// line and the new; the appended lines; "no line changes" when there are
// none. A line of a pad's list has its changes by player and button above
// the line itself. After maxShown changes the rest are counted, not shown.
// When the line ends change, lineEndsSentence ends the text (by default,
// Apply's: "Every line end is written as CR LF.").
QString ConfigChangesText(const ConfigChanges& changes, qsizetype maxShown = kMaxShownChanges,
                          const QString& lineEndsSentence = QString());

} // namespace lumarc
