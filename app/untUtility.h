#pragma once
// The program's folders: its root (config.ini lives there) and the data folder under it.
#include <QString>

// The root set by SetAppRoot (the program sets it from --root DIR), else $KX_ROOT when set and
// not empty, else the executable's folder. Absolute, without a trailing "/".
QString GetAppRoot();
// An empty dir clears the override.
void SetAppRoot(const QString& dir);

// Root + "/config.ini", built again at each call.
QString GetConfigFile();

// Makes root + "/Data/" the data folder and creates it when missing; raises std::runtime_error
// (UTF-8 text naming the folder) when it cannot be created.
void SetDataDir();
// The data folder, always with a trailing "/"; root + "/Data/" until SetDataDir says otherwise.
QString GetDataDir();

// The database half of the unit.
#include "untUtilityDb.h"
