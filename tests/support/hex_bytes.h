#pragma once

#include <QByteArray>

// Bytes from hex digits as the tables write them; blanks between bytes are skipped.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}
