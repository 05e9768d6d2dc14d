#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The independent sealed-storage peer (kxzip_peer.py, PyNaCl): seals and
// opens hex text with a key pair given to it, sharing no code with the
// system. The key pair travels in the script's environment, not on its
// command line. Each call runs the script once and waits for it (bounded).
class KxzipPeer final
{
public:
    KxzipPeer() = delete;

    // Runs one command of the script with `arguments`, feeding `input` on
    // its standard input. True when it ran and exited with status 0; the
    // standard output goes to `output`. Otherwise false, with the exit
    // status (-1 when it did not run or was killed) and its standard error
    // in `error`.
    static bool run(const QStringList &arguments, const QByteArray &input, const QByteArray &publicKeyHex,
                    const QByteArray &secretKeyHex, QByteArray *output, QString *error);

    // Lower-case hex text of the sealed box of `data` for the public key.
    static bool seal(const QByteArray &data, const QByteArray &publicKeyHex, QByteArray *hexText,
                     QString *error);
    // The plaintext of hex text sealed for the pair.
    static bool open(const QByteArray &hexText, const QByteArray &publicKeyHex,
                     const QByteArray &secretKeyHex, QByteArray *data, QString *error);

    static QString script();
    // The system interpreter, which sees the Debian python3-nacl package.
    static QString python();
};
