#pragma once
// Readable failures for Qt strings (and, through them, string lists).

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
