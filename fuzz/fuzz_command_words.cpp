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

// 'word', with each ' written as '\'' (close, an escaped quote, open again).
QString SingleQuoted(const QString& word)
{
    QString quoted = QStringLiteral("'");
    for (const QChar c : word) {
        if (c == u'\'')
            quoted += QStringLiteral("'\\''");
        else
            quoted += c;
    }
    return quoted + u'\'';
}

// "word", with ", \, $ and ` escaped by a backslash.
QString DoubleQuoted(const QString& word)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// Every character behind a backslash, except a line break, which a backslash
// would join to the next line: it goes in single quotes. The empty word is ''.
QString BackslashQuoted(const QString& word)
{
    if (word.isEmpty())
        return QStringLiteral("''");
    QString quoted;
    for (const QChar c : word) {
        if (c == u'\n')
            quoted += QStringLiteral("'\n'");
        else
            quoted += u'\\' + QString(c);
    }
    return quoted;
}

template <class Quote> QString Joined(const QStringList& words, Quote quote, const QString& separator)
{
    QString line;
    for (const QString& word : words) {
        if (!line.isEmpty())
            line += separator;
        line += quote(word);
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList words = lumarc::SplitCommandWords(line);

    Check(lumarc::SplitCommandWords(Joined(words, SingleQuoted, QStringLiteral(" "))) == words);
    Check(lumarc::SplitCommandWords(Joined(words, DoubleQuoted, QStringLiteral("\t"))) == words);
    Check(lumarc::SplitCommandWords(Joined(words, BackslashQuoted, QStringLiteral(" \n "))) == words);
    return 0;
}
