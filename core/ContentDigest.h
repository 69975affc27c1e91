#pragma once
// The digest that tells whether a file still holds the bytes Lumarc last read
// or wrote: the file watch, the copy kept for Undo Apply, Apply's check of
// the file before it merges into it and the unapplied draft compare against
// it. It is XXH3 with 128 bits: it runs at the speed of memory (a digest of a
// 26 MB file costs a few milliseconds; SHA-256 costs 170 here), and nothing
// here needs it to withstand someone who makes collisions on purpose. Whoever
// can write the file chooses its bytes already; a collision would only spare
// them a question about their own change. Against chance, 128 bits and the
// size compared beside them are far beyond any need.
//
// Files written before kept a SHA-256 of 32 bytes where this digest has 16;
// MatchesContentDigest tells them by their length and still compares them.
#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace lumarc {

// The size of a content digest in bytes.
inline constexpr qsizetype kContentDigestSize = 16;

// The digest of the bytes: 16 bytes, the XXH3-128 value in big-endian order
// (as its canonical form, so that the hexadecimal digits read the same
// everywhere).
QByteArray ContentDigest(QByteArrayView bytes);

// The same digest, of bytes handed over in pieces.
class ContentDigester {
public:
    ContentDigester();
    ~ContentDigester();
    ContentDigester(const ContentDigester&) = delete;
    ContentDigester& operator=(const ContentDigester&) = delete;

    void Add(QByteArrayView bytes);
    // The digest of everything added; the digester can go on taking bytes.
    QByteArray Result() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Whether the bytes have the digest: a content digest, or a SHA-256 (32
// bytes) as files kept by earlier versions hold it. Any other length never
// matches.
bool MatchesContentDigest(QByteArrayView bytes, QByteArrayView digest);

} // namespace lumarc
