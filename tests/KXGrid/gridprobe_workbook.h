#pragma once
// gridprobe's workbook commands, over the probe's list of sheets:
//
//   save PATH | load PATH | savexml PATH | loadxml PATH      true/false
//   loadurl URL [idle=S] [max=BYTES]                         true/false
//
// A load that succeeds replaces the list and makes sheet 0 current (-1 when it holds none); one
// that fails changes nothing. PATH is the rest of the line.
#include "KXWorkbookIO.h"

#include <QJsonValue>

#include <optional>
#include <string>
#include <vector>

// The answer of a workbook command; nothing when the line is no workbook command.
std::optional<QJsonValue> RunWorkbookCommand(const std::vector<std::string>& tokens, const std::string& rest,
                                             KXSheetList& sheets, int& current);

// Replaces every ${NAME} by the environment variable NAME (empty when unset).
std::string ExpandEnvironment(const std::string& line);
