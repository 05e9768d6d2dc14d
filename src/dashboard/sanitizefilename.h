#pragma once

#include <QString>

// The text made safe as one file name: lower-case accented letters become
// their plain forms ("ß" "ss", "æ" "ae"; upper case is left), and each of
// \ / : * ? " < > | and space becomes "_". "." and ".." are not changed:
// callers add a suffix.
QString sanitizeFileName(const QString &text);
