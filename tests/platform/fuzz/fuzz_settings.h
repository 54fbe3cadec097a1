#pragma once
// One round of the settings fuzz target: the bytes as a settings file, every section and key
// read, each value written back into a fresh file and in place, and everything read again.
#include <QByteArrayView>

#include <string>

// "" when every value read back as written; otherwise what broke. A sanitizer report ends
// the process.
std::string FuzzSettingsOne(QByteArrayView data);
