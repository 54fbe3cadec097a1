/*
 * Creates the grid control's host widget and reaches the control through it. CreateGridHost
 * returns a host even when the control could not be made. GridOf then checks the host's status and
 * dispatch pointer, and throws with the host's error text, or with the HRESULT's text when that is
 * empty. GridLastError and GridFailureText turn a false answer from a grid file member into a
 * message.
 */
#include "untGridHost.h"

#include "kx/kxcomHost.h"

#include <stdexcept>

kxcom::KxControlHost* CreateGridHost(QWidget* parent, bool withEvents) {
    // A ProgID the registry does not know: the class id then gives the host its reason.
    kxcom::Guid clsid;
    if (kxcom::CLSIDFromProgID(KXGridLib::ProgID_KXGrid, &clsid) != kxcom::S_OK)
        clsid = KXGridLib::CLSID_KXGrid;
    // Without events, the empty Guid is passed as the event interface.
    auto* host =
        new kxcom::KxControlHost(clsid, withEvents ? KXGridLib::IID_DKXGridEvents : kxcom::Guid{}, parent);
    host->setObjectName(QStringLiteral("KXGrid1"));
    return host;
}

QString GridLastError(const KXGridLib::KxGrid& grid) {
    try {
        return grid.LastError();
    } catch (const std::exception&) {
        return {}; // a control that cannot say why
    }
}

QString GridFailureText(const KXGridLib::KxGrid& grid, const QString& head, const QString& path) {
    const QString reason = GridLastError(grid);
    return head + QStringLiteral("\r\n") + path +
           (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason);
}

KXGridLib::KxGrid GridOf(const kxcom::KxControlHost* host) {
    if (!host || host->status() != kxcom::S_OK || !host->dispatch()) {
        QString why = host ? host->errorText() : QString();
        if (why.isEmpty())
            why = QString::fromStdString(kxcom::HresultText(host ? host->status() : kxcom::E_UNEXPECTED));
        throw std::runtime_error(QStringLiteral("无法创建表格控件%1：%2")
                                     .arg(QLatin1String(KXGridLib::ProgID_KXGrid), why)
                                     .toStdString());
    }
    return KXGridLib::KxGrid(host->dispatch());
}
