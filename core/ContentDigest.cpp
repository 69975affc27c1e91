/*
 * Hashes bytes with XXH3-128, either in one call or piece by piece through a state that the
 * constructor resets. Both ways end in the same canonical conversion, so equal bytes give equal
 * digests however they were cut up. Checking a stored digest picks the algorithm by the digest's
 * length.
 */
#include "core/ContentDigest.h"

#include <QCryptographicHash>

// The whole of XXH3 in this file: no library to load at start.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lumarc {

namespace {

QByteArray Canonical(XXH128_hash_t hash)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), qsizetype(sizeof canonical.digest));
}

} // namespace

QByteArray ContentDigest(QByteArrayView bytes) { return Canonical(XXH3_128bits(bytes.data(), size_t(bytes.size()))); }

struct ContentDigester::State {
    XXH3_state_t xxh;
};

ContentDigester::ContentDigester() : m_state(std::make_unique<State>()) { XXH3_128bits_reset(&m_state->xxh); }

ContentDigester::~ContentDigester() = default;

void ContentDigester::Add(QByteArrayView bytes)
{
    // An empty piece changes no digest, and skipping it keeps a null data pointer away from the
    // library.
    if (!bytes.isEmpty())
        XXH3_128bits_update(&m_state->xxh, bytes.data(), size_t(bytes.size()));
}

QByteArray ContentDigester::Result() const { return Canonical(XXH3_128bits_digest(&m_state->xxh)); }

bool MatchesContentDigest(QByteArrayView bytes, QByteArrayView digest)
{
    if (digest.size() == kContentDigestSize)
        return ContentDigest(bytes) == digest;
    if (digest.size() == 32)
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) == digest;
    return false;
}

} // namespace lumarc
