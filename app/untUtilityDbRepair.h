#pragma once
// A damaged print-record database, met at start or by any command later: named, set aside after
// the user agreed, and a new one made usable at once with a table for every template of the
// library.
#include <QStringList>

class QWidget;
class TDbDamaged;

// A print-record table for every template of the library (Templates.dat) that has none, each
// made from its .tpl. Answers one line for each template that got none (its name, its file and
// why) and one for a library file that did not read whole.
QStringList CreateMissingPrintRecordTables();

// Asks damage's text + "\r\n是否将其改名保存，并新建一个空的数据库？" (是/否). 是: the file is set aside
// with nothing deleted (SetAsideDamagedDatabase), a new one opened and given the library's tables
// (CreateMissingPrintRecordTables), and the templates that got none named in one message. Answers
// false on 否. A set-aside or a new database that fails raises TDbError.
bool OfferToSetAsideDamagedDatabase(QWidget* parent, const TDbDamaged& damage);
