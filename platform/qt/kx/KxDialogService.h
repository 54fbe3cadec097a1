#pragma once
// Every modal dialog, message box and common dialog of the code base runs through the
// current dialog service, so that tests can answer dialogs instead of blocking on them.
#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace kx {

class KxDialogService {
public:
    virtual ~KxDialogService() = default;

    // Runs one of our modal dialogs and returns its result code (the value given to done()).
    virtual int Exec(QDialog& dlg) = 0;
    // A message box; icon is NoIcon, Information, Warning, Critical or Question. The text is plain text.
    virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& caption, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    // File choosers. filter is a Delphi-style filter ("jpg 文件|*.jpg|..."), defaultExt like "*.jpg" or
    // "jpg", filterIndex 1-based (0 also picks the first filter). An empty result means cancelled.
    // The save chooser proposes fileName when one is given.
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& defaultExt, int filterIndex) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& defaultExt, int filterIndex,
                                 const QString& fileName = QString()) = 0;
    virtual std::optional<QColor> Color(QWidget* parent, const QColor& initial) = 0;
    // Callers take only family, size, bold and italic: Qt's font dialog cannot hide the effects.
    virtual std::optional<QFont> Font(QWidget* parent, const QFont& initial) = 0;
};

// The real dialogs.
class QtDialogService final : public KxDialogService {
public:
    // What a message box keeps beside its caption's width for the title bar's own icon and buttons.
    static constexpr int kTitleBarRoom = 128;

    int Exec(QDialog& dlg) override;
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultExt, int filterIndex) override;
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultExt, int filterIndex, const QString& fileName) override;
    std::optional<QColor> Color(QWidget* parent, const QColor& initial) override;
    std::optional<QFont> Font(QWidget* parent, const QFont& initial) override;
};

// The caption of the program's own plain message boxes: its title, set once at start-up. It is
// kept on the application object, so a control module loaded into the program (with its own copy
// of this code) shows the program's title too. Empty while none is set. (Not Qt's application
// display name: on X11 Qt appends that to every window title.)
void SetAppCaption(const QString& caption);
QString AppCaption();

// The current service of this module (each module that links kxplatform has its own): the
// innermost ScopedDialogService, else the source set with SetDialogServiceSource, else the Qt
// implementation.
KxDialogService& Dialogs();
// A host hands its Dialogs to the modules it loads, so that the service it installs answers their
// dialogs too. Null (or this module's own Dialogs) removes the source.
void SetDialogServiceSource(KxDialogService& (*source)());

// Installs a service for the lifetime of this object and puts the previous one back.
class ScopedDialogService {
public:
    explicit ScopedDialogService(KxDialogService& service);
    ~ScopedDialogService();
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

private:
    KxDialogService* previous_;
};

// "jpg 文件|*.jpg|jpeg 文件|*.jpeg" -> {"jpg 文件 (*.jpg)", "jpeg 文件 (*.jpeg)"}. Several patterns of one
// filter ("*.bmp;*.jpg") become blank-separated. A trailing description without patterns is dropped.
QStringList DelphiFilterToQtList(const QString& filter);
// The same joined with ";;", as QFileDialog takes it.
QString DelphiFilterToQt(const QString& filter);
// "*.jpg", ".jpg" and "jpg" -> "jpg"; "" and "*.*" -> "".
QString DefaultSuffixFromExt(const QString& defaultExt);

} // namespace kx
