#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

// Readable Qt texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}
inline void PrintTo(const std::optional<QString>& text, std::ostream* out) {
    if (text) {
        PrintTo(*text, out);
    } else {
        *out << "nullopt";
    }
}
