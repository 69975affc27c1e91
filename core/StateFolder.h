#pragma once
// Lumarc's own folders: the state folder, which keeps what is neither a
// setting nor the emulator's (the copy that Undo Apply puts back, a save's
// journal; $XDG_STATE_HOME/Lumarc, by default ~/.local/state/Lumarc), and the
// settings folder ($XDG_CONFIG_HOME/Lumarc, by default ~/.config/Lumarc).
//
// Such a folder is used only when it is a folder (not a link to one), belongs
// to the user and nobody else may write it; Lumarc makes it private (0700).
// Its files are Lumarc's own: opened under the folder's descriptor, never
// through a link, and read only when they are regular files of the user's.
// Whatever another user or program put there, or linked to, is never read,
// written through or followed.
#include "core/WholeFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace lumarc {

// The user's folder named by the XDG variable (XDG_CONFIG_HOME,
// XDG_STATE_HOME), or the home folder's default for it (".config",
// ".local/state") where the variable is unset or relative. Empty when neither
// names a folder (no absolute variable and no absolute HOME).
QString XdgFolder(const char* variable, const QString& homeDefault);

// The state folder's path; nothing is made. Empty when there is no home.
QString StateFolderPath();
// The settings folder's path; empty when there is no home.
QString SettingsFolderPath();

// A file of Lumarc's own, read whole (or its start).
struct OwnFileRead {
    bool found = false; // a file of that name is there
    QByteArray bytes;
    // Why it is not read, as one sentence of its cause (the caller names the
    // file): a link, another user's file, no regular file, larger than asked
    // for, an error of the system. Empty when it was read, or is not there.
    QString error;
};

// One of Lumarc's own folders, held open while the object lives.
class LumarcFolder {
public:
    enum class Make { No, Yes };

    // The state folder; with Make::Yes it is made (and the folders above
    // it) when it is not there.
    static LumarcFolder State(Make make = Make::No);
    // The folder at path; label names it in messages ("Lumarc's settings
    // folder").
    static LumarcFolder At(const QString& path, const QString& label, Make make = Make::No);

    LumarcFolder(LumarcFolder&& other) noexcept;
    LumarcFolder& operator=(LumarcFolder&& other) noexcept;
    LumarcFolder(const LumarcFolder&) = delete;
    LumarcFolder& operator=(const LumarcFolder&) = delete;
    ~LumarcFolder();

    // It is there and may be used.
    bool Usable() const { return m_fd >= 0; }
    // Why it may not be used, as one sentence that names it and the cause;
    // empty when it may, or when it is simply not there (Make::No).
    const QString& Problem() const { return m_problem; }
    const QString& Path() const { return m_path; }
    // The path of a file in it, for messages.
    QString FilePath(QByteArrayView name) const;

    // The files are named plainly ("undo-apply-0123", "save-2049-17.journal"):
    // no "/", not "." or "..". Each answers why it could not, as one sentence
    // of the cause, for the caller to say with the file's name (FilePath);
    // empty when it did. In a folder that may not be used, nothing is found,
    // and nothing can be saved (the answer is then Problem()).

    // The whole file, when it is a regular file of the user's of at most
    // maxBytes.
    OwnFileRead Read(QByteArrayView name, qint64 maxBytes) const;
    // Its first maxBytes at most (a header).
    OwnFileRead ReadStart(QByteArrayView name, qint64 maxBytes) const;
    // A regular file of the user's of that name is there.
    bool Has(QByteArrayView name) const;
    // Replaces the file with the bytes, whole: a new private file (0600),
    // synced, renamed over the name, the folder synced. Whatever stood under
    // the name (a link included) is replaced, never written through. With
    // FolderSync::Later the folder is not synced: the caller syncs it
    // (SyncFolder) before anything relies on the new name.
    enum class FolderSync { Now, Later };
    QString Save(QByteArrayView name, QByteArrayView bytes, FolderSync sync = FolderSync::Now) const;
    // Gives the regular file at path (no link followed there) a second name
    // in the folder, a new name, which the folder is not synced for. Fails
    // where the file is on another file system, among other causes.
    QString Link(const QByteArray& path, QByteArrayView name) const;
    // Syncs the folder, so that its names reach the disk.
    QString SyncFolder() const;
    // The stamp of the file of that name, no link followed; not there (or
    // no usable folder): a stamp that does not exist.
    FileStamp Stamp(QByteArrayView name) const;
    // The device the folder is on.
    dev_t Device() const;
    // The names in the folder that begin with prefix.
    QList<QByteArray> Names(QByteArrayView prefix) const;
    // Removes the file (a link of that name is removed, not followed); empty
    // also when it was not there. The folder is synced, unless the caller
    // does that (FolderSync::Later).
    QString Remove(QByteArrayView name, FolderSync sync = FolderSync::Now) const;

private:
    LumarcFolder(QString path, int fd, QString problem);

    QString m_path;
    int m_fd = -1;
    QString m_problem;
};

} // namespace lumarc
