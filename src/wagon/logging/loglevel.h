#pragma once

#include <QMetaType>

namespace KX {

// The level of a message of the wagon client's log store, carried as an
// int: progress and success, problems that do not stop an operation, and
// failures, rejections and invalid replies.
enum class LogLevel : int { Info = 0, Warning = 1, Error = 2 };

} // namespace KX

Q_DECLARE_METATYPE(KX::LogLevel)
