#pragma once
// The one running Lumarc of a user, over a local socket in a directory that
// is the user's alone.
#include "platform/Platform.h"

#include <QString>
#include <memory>

namespace lumarc {

// The first start takes an exclusive lock on a file beside the socket (the
// kernel drops it when the process ends, however it ends) and listens; a
// socket left by a run that crashed is removed first. A later start that
// finds the lock taken connects, sends the ROM's path as one line and ends
// once the running one has answered. Nothing is used in a directory that
// others could enter or write: then every start is the first. A start that
// cannot listen (a path too long for a socket, no descriptors) lets the lock
// go and runs alone, so that later starts do not wait for it.
//
// The running one keeps listening whatever its peers do: it bounds the
// connections it keeps open, closes each that stays silent, refuses a line
// that is too long or not ended, and when the process runs out of file
// descriptors turns waiting peers away rather than losing its socket.
class LocalSingleInstance final : public ISingleInstance {
public:
    // directory: where the socket and the lock file are made; empty: the
    // user's runtime directory (RuntimeDirectory()).
    explicit LocalSingleInstance(QString directory = QString());
    ~LocalSingleInstance() override;
    LocalSingleInstance(const LocalSingleInstance&) = delete;
    LocalSingleInstance& operator=(const LocalSingleInstance&) = delete;

    // What the running one puts up with from a peer: this many connections
    // at once (further ones are closed at once), a line of at most this many
    // bytes with its newline, sent within this time of connecting.
    static constexpr int kMaxConnections = 16;
    static constexpr qsizetype kMaxLine = 64 * 1024;
    static constexpr int kSilenceMs = 2000;
    // How long the listener rests when the process has no file descriptor
    // left, not even the one it keeps in reserve.
    static constexpr int kDescriptorRetryMs = 1000;

    Claim ClaimOrHandOver(const QString& rom) override;
    void SetReceiver(std::function<void(const QString& rom)> receiver) override;

    // $XDG_RUNTIME_DIR, or the private folder Qt makes when it is not set;
    // empty when it is a relative path, which names no folder: the start
    // then runs alone, and says so.
    static QString RuntimeDirectory();
    // Whether the directory exists, is no link, belongs to this user and is
    // closed to everybody else.
    static bool IsPrivateDirectory(const QString& directory);
    // The socket's file name in the directory.
    static QString SocketName();
    // Whether this start holds the lock and listens for later ones.
    bool IsListening() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lumarc
