#pragma once
#include <QString>

// The disk under a folder running out of space: told apart from other write failures so that
// the operator reads what to do.
namespace DiskSpace {
/// Below this many free bytes a failed write is put down to a full disk.
constexpr qint64 LowWaterBytes = 1024 * 1024;
/// True when the file system holding folder has less than LowWaterBytes free.
bool isFull(const QString& folder);
/// "磁盘已满：<folder>" and what to do.
QString fullMessage(const QString& folder);
}  // namespace DiskSpace
