#pragma once

#include <QByteArray>
#include <QString>

// Keeps small secrets (the server password) out of clear text in the
// settings.
//
// Stands in for the Windows per-user data protection (CryptProtectData and
// CryptUnprotectData), which encrypts a blob with a key only the logged-in
// user's account can use, so that the blob read by another account or on
// another computer cannot be decrypted.
//
// This layer encrypts with libsodium's secretbox (XSalsa20-Poly1305) under a
// random 32-byte key kept in a key file of mode 0600 in a folder the caller
// names (beside the settings file), created on the first protect(). The
// protected text is "dp1:" followed by the Base64 of nonce and box. Without
// the key file, unprotect() fails; the file is never rewritten once made.
//
// Thread: no state; any thread. Two processes creating the key file at once
// agree on one (exclusive create, the loser reads the winner's file).
class DataProtection final
{
public:
    explicit DataProtection(const QString &keyFolder);

    // The key file's full path.
    QString keyFile() const;
    // Empty text when the key cannot be read or made (traced).
    QString protect(const QByteArray &plain) const;
    // False (and *plain untouched) when the text is not of our form, the key
    // is missing or the box does not open.
    bool unprotect(const QString &text, QByteArray *plain) const;
    // Whether the text has the form protect() writes.
    static bool isProtected(const QString &text);

private:
    QByteArray readKey(bool create) const;

    QString m_keyFolder;
};
