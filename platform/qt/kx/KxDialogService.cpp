/*
 * Resolves the current dialog service and implements the Qt one. Dialogs() picks, in order, the
 * innermost ScopedDialogService (g_current), the host's source function (g_source) and a
 * function-local QtDialogService made on first use. ScopedDialogService objects form a stack
 * through previous_, so they must end in reverse order of creation. Both file choosers share
 * RunFileDialog, which turns the Delphi-style filter, the 1-based index and the default extension
 * into QFileDialog settings with the helpers at the end of the file.
 */
#include "kx/KxDialogService.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QVariant>

namespace kx {

namespace {

// One name for every module's copy of this code.
constexpr char kAppCaptionProperty[] = "kxAppCaption";

KxDialogService* g_current = nullptr;
KxDialogService& (*g_source)() = nullptr;

QtDialogService& QtService() {
    static QtDialogService service;
    return service;
}

QString RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title,
                      const QString& filter, const QString& defaultExt, int filterIndex,
                      const QString& fileName = QString()) {
    QFileDialog dlg(parent, title);
    dlg.setAcceptMode(mode);
    // Opening accepts only an existing file; saving accepts any name.
    dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = DelphiFilterToQtList(filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // filterIndex 0 and 1 both give the first filter, 3 gives the third; an index past the
        // list, e.g. 5 with 2 filters, falls back to the first through value().
        const int index = filterIndex <= 1 ? 0 : filterIndex - 1;
        dlg.selectNameFilter(filters.value(index, filters.first()));
    }
    dlg.setDefaultSuffix(DefaultSuffixFromExt(defaultExt));
    if (!fileName.isEmpty())
        dlg.selectFile(fileName);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dlg.selectedFiles();
    // Cancelling returns an empty string, which callers take as cancelled.
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

int QtDialogService::Exec(QDialog& dlg) {
    return dlg.exec();
}

QMessageBox::StandardButton QtDialogService::Message(QWidget* parent, QMessageBox::Icon icon,
                                                     const QString& caption, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, parent);
    // Messages carry outside text (database errors, file names) that may look like HTML.
    box.setTextFormat(Qt::PlainText);
    // A window manager shows the caption beside its icon and buttons; Qt leaves only 50 pixels for
    // those, so a short message would show its caption cut ("提…"). The box is kept as wide as
    // the caption in bold plus room for a window icon and three buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont bold = box.font();
        bold.setBold(true);
        const int width = QFontMetrics(bold).horizontalAdvance(caption) + kTitleBarRoom;
        // The spacer sits in a new last row spanning every column, so it sets only the box's
        // minimum width and adds no height.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.exec();
    return box.standardButton(box.clickedButton());
}

QString QtDialogService::OpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                      const QString& defaultExt, int filterIndex) {
    return RunFileDialog(parent, QFileDialog::AcceptOpen, title, filter, defaultExt, filterIndex);
}

QString QtDialogService::SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                      const QString& defaultExt, int filterIndex, const QString& fileName) {
    return RunFileDialog(parent, QFileDialog::AcceptSave, title, filter, defaultExt, filterIndex, fileName);
}

std::optional<QColor> QtDialogService::Color(QWidget* parent, const QColor& initial) {
    const QColor c = QColorDialog::getColor(initial, parent);
    // getColor gives an invalid colour when the user cancels.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QFont> QtDialogService::Font(QWidget* parent, const QFont& initial) {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    return f;
}

void SetAppCaption(const QString& caption) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(kAppCaptionProperty, caption);
}

QString AppCaption() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Empty when no application object exists or no caption was set.
    return app ? app->property(kAppCaptionProperty).toString() : QString();
}

KxDialogService& Dialogs() {
    if (g_current)
        return *g_current;
    return g_source ? g_source() : QtService();
}

void SetDialogServiceSource(KxDialogService& (*source)()) {
    // Our own Dialogs as the source would call itself for ever.
    g_source = source == &Dialogs ? nullptr : source;
}

ScopedDialogService::ScopedDialogService(KxDialogService& service)
    : previous_(g_current) {
    g_current = &service;
}

ScopedDialogService::~ScopedDialogService() {
    g_current = previous_;
}

QStringList DelphiFilterToQtList(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts come in description and patterns pairs; the i + 1 < size test leaves an unpaired last
    // description out. E.g. "Images|*.bmp; *.jpg|All" splits into 3 parts and gives only "Images
    // (*.bmp *.jpg)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        // A pattern of blanks alone survives SkipEmptyParts but is empty after trimming; a pair
        // left with no pattern is skipped.
        patterns.removeAll(QString());
        if (patterns.isEmpty())
            continue;
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

QString DelphiFilterToQt(const QString& filter) {
    return DelphiFilterToQtList(filter).join(QStringLiteral(";;"));
}

QString DefaultSuffixFromExt(const QString& defaultExt) {
    QString ext = defaultExt.trimmed();
    if (ext.startsWith(QLatin1Char('*')))
        ext.remove(0, 1);
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // E.g. "*.*" loses its "*" and its "." and leaves "*", a wildcard, so no suffix is set;
    // "*.jpg" gives "jpg".
    if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return {};
    return ext;
}

} // namespace kx
