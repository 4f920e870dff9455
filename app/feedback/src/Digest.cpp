/*
 * Wraps Qt's hashing, HMAC, hex and Base64 routines for byte strings: each input view is copied
 * into a QByteArray and each result is copied back into a std::string. sha256 and hmacSha256
 * return raw bytes; lowerHex and base64 return text.
 */
#include "lumelo/feedback/Digest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace lumelo::feedback::digest {

namespace {

QByteArray bytes(std::string_view view) {
    // The length is passed explicitly so zero bytes inside the data are kept instead of ending it.
    return QByteArray(view.data(), qsizetype(view.size()));
}

std::string text(const QByteArray& array) {
    return array.toStdString();
}

}  // namespace

std::string sha256(std::string_view data) {
    return text(QCryptographicHash::hash(bytes(data), QCryptographicHash::Sha256));
}

std::string hmacSha256(std::string_view key, std::string_view message) {
    // Qt takes the message first and the key second, the reverse of this function's parameter
    // order.
    return text(
        QMessageAuthenticationCode::hash(bytes(message), bytes(key), QCryptographicHash::Sha256));
}

std::string lowerHex(std::string_view data) {
    return text(bytes(data).toHex());
}

std::string base64(std::string_view data) {
    return text(bytes(data).toBase64());
}

std::optional<std::string> fromBase64(std::string_view encoded) {
    auto result =
        QByteArray::fromBase64Encoding(bytes(encoded), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return text(*result);
}

}  // namespace lumelo::feedback::digest
