#pragma once

#include <QByteArray>

// Sealed storage: anonymous public-key encryption (libsodium's sealed box,
// X25519 with XSalsa20-Poly1305) under the Curve25519 key pair of the system
// configuration, written as lower-case hexadecimal text. Anyone holding the
// public key can seal; only the holder of the secret key can open, and any
// changed byte makes the box unopenable.
//
// Never instantiated; every function is reentrant and callable from any
// thread; libsodium is initialised once, before the first use. Key and size
// failures give an empty result and a warning prefixed "SealBox:"; a box
// that does not open gives an empty result and only a debug line; a box
// whose plaintext is empty also opens to empty.
class SealBox final
{
public:
    SealBox() = delete;

    // Bytes a sealed box adds to its plaintext (ephemeral public key and
    // authentication tag).
    static constexpr int Overhead = 48;
    // The largest sealed box, in bytes, and so the largest plaintext that
    // seals (its hex text, twice the box, still fits a QByteArray).
    static constexpr int MaxBox = 0x1FFFFFFF;
    static constexpr int MaxData = MaxBox - Overhead;

    // The sealed box of `data` under the configured public key
    // (`SystemConfig::global()`), as 2 × (data size + 48) lower-case hex
    // digits. Each call seals under a fresh ephemeral key, so the same data
    // gives a different text every time. Empty when the data exceeds
    // MaxData or the key is not 64 hex digits.
    static QByteArray seal(const QByteArray &data);
    static QByteArray seal(const QByteArray &data, const QByteArray &publicKeyHex);

    // The plaintext of a sealed box in hex text, opened with the configured
    // key pair (read at each call). Decoding is lenient, as
    // QByteArray::fromHex: characters that are not hex digits (line breaks,
    // blanks) are skipped, digits of either case pair from the end and an
    // odd first digit forms a byte alone. Every failure gives an empty
    // array: a text of 48 characters or fewer, fewer than 48 or more than
    // MaxBox decoded bytes, or a box that does not open under the pair
    // (changed, truncated, sealed for another key, or plain text such as
    // JSON). Readers take an empty result for plain content.
    static QByteArray open(const QByteArray &hexText);
    static QByteArray open(const QByteArray &hexText, const QByteArray &publicKeyHex,
                           const QByteArray &secretKeyHex);
};
