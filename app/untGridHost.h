#pragma once
// The grid control placed in a window of the program: made by its ProgID (the module registered
// with kxregsvr answers) and reached through the proxies of KXGridLib.h.
#include "KXGridLib.h"

class QWidget;
namespace kxcom {
class KxControlHost;
} // namespace kxcom

// A host widget named "KXGrid1" holding the control; with events it connects to _DKXGridEvents.
// Never null; when the control cannot be made, GridOf says why.
kxcom::KxControlHost* CreateGridHost(QWidget* parent, bool withEvents);
// The control of a host, or raises std::runtime_error "无法创建表格控件…" with the reason.
KXGridLib::KxGrid GridOf(const kxcom::KxControlHost* host);
// Why the grid's last file member answered false (its LastError); empty when the control does not say.
QString GridLastError(const KXGridLib::KxGrid& grid);
// The message of a file member of the grid that answered false: head, the path, and the reason
// the control gives for it, each on a line of its own.
QString GridFailureText(const KXGridLib::KxGrid& grid, const QString& head, const QString& path);
