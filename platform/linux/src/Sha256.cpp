/*
 * Hashes the bytes with SHA-256 through Qt and returns the digest as 64 lowercase hex characters.
 */
#include "lumelo/platform/Sha256.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace lumelo {

std::string sha256Hex(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

}  // namespace lumelo
