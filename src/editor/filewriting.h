#pragma once

#include <QByteArray>

// The one way bytes go into a file descriptor here, for the saves and for the recovery
// copies alike.
namespace FileWriting {

// Writes all of `bytes` from the start of the file; a short write goes on where it
// stopped, an interrupted one is repeated, and any other failure gives false.
bool writeAll(int fd, const QByteArray &bytes);

// The same, and the bytes are on the disk when it returns true.
bool writeAllAndSync(int fd, const QByteArray &bytes);

} // namespace FileWriting
