#pragma once
// The program's string table: texts by number, some with one "%s".
#include <QString>

namespace lumarc {

enum StringId {
    SAppTitle = 100,
    SDeleteRegistryKeys = 501,
    SCreateDirectory = 1002,
    SDirectoryNotCreated = 1003,
    SCreateFile = 1004,
    SOverwriteFile = 1005,
    SInvalidScanCode = 2001,
};

// The text of the id; empty for an id the table does not hold.
QString LoadStr(int id);
// The text with its "%s" replaced by arg, taken literally.
QString FmtLoadStr(int id, const QString& arg);

} // namespace lumarc
