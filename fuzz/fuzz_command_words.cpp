// The command-line words (the runner of Run With... and the emulator's extra
// command line) on arbitrary text: the words that a line splits into, quoted
// back as a shell user would write them and joined by blanks, split again
// into the same words. Three ways of quoting are checked: single quotes,
// double quotes, and backslashes.
#include "core/LaunchCommand.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Each quoting appends to the line in place: the harness should spend its
// time in the splitting, not in building strings.

// 'word', with each ' written as '\'' (close, an escaped quote, open again).
void AppendSingleQuoted(QString& line, const QString& word)
{
    line += u'\'';
    for (const QChar c : word) {
        if (c == u'\'')
            line += u"'\\''";
        else
            line += c;
    }
    line += u'\'';
}

// "word", with ", \, $ and ` escaped by a backslash.
void AppendDoubleQuoted(QString& line, const QString& word)
{
    line += u'"';
    for (const QChar c : word) {
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`')
            line += u'\\';
        line += c;
    }
    line += u'"';
}

// Every character behind a backslash, except a line break, which a backslash
// would join to the next line: it goes in single quotes. The empty word is ''.
void AppendBackslashQuoted(QString& line, const QString& word)
{
    if (word.isEmpty())
        line += u"''";
    for (const QChar c : word) {
        if (c == u'\n') {
            line += u"'\n'";
        } else {
            line += u'\\';
            line += c;
        }
    }
}

template <class Append> QString Joined(const QStringList& words, Append append, QStringView separator)
{
    qsizetype most = 0; // every character doubled, two quotes and a separator per word
    for (const QString& word : words)
        most += 4 * word.size() + 2 + separator.size();
    QString line;
    line.reserve(most);
    for (const QString& word : words) {
        if (!line.isEmpty())
            line += separator;
        append(line, word);
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList words = lumarc::SplitCommandWords(line);

    Check(lumarc::SplitCommandWords(Joined(words, AppendSingleQuoted, u" ")) == words);
    Check(lumarc::SplitCommandWords(Joined(words, AppendDoubleQuoted, u"\t")) == words);
    Check(lumarc::SplitCommandWords(Joined(words, AppendBackslashQuoted, u" \n ")) == words);
    return 0;
}
