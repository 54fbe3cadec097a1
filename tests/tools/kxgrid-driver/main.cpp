// kxgrid-driver: a host of the grid control for scripts. It creates "grid" by ProgID from the
// registry file ($KXCOM_REGISTRY), in a control host window, and reads commands from stdin:
//
//   [name =] [get|put] <obj> <dispid> [args]   a call (a method unless get or put); "name ="
//                                              keeps an object result under that name
//   release <name>                             lets a kept object go
//   reply "<text>"                             what the next EditFinish hands back
//   dialogs ok|cancel                          how every dialog is answered (cancel at start)
//   show <W>x<H>                               shows the host window with that client size
//   dblclick <x> <y>                           double click at a client point of the view
//   key <Qt key name>                          a key press at the focused widget ("Down", "Ctrl+End")
//   clipboard "<text>"                         puts text on the clipboard
//   canunload                                  the module's DllCanUnloadNow
//
// Arguments: 12 (long), s:12 (short), u:0x80000005 (OLE_COLOR), b:-1 (BOOL), d:1.5 (double),
// "text" (BSTR; escapes \t \r \n \\ \"), empty, null, or the name of a kept object.
// Output: "= empty|i2 N|i4 N|bool N|ui4 0xXXXXXXXX|str "…"|obj|null", errors
// "! 0x<hr> 0x<scode> <description>", events "event <Name> <args>" as they fire, dialogs
// "dialog <title> "<text>"". A failed creation prints its error and exits 2; a malformed line
// prints "? <why>" and makes the exit code 1.
#include "KXGridLib.h"

#include "kx/AtomicFile.h"
#include "kx/FontSubstitutes.h"
#include "kx/KxDialogService.h"
#include "kx/kxcomHost.h"
#include "kx/kxcomRegistry.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeySequence>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kxcom;

// Flushes after every line, so a script reading the pipe sees each reply, event or dialog line in
// order before the driver blocks on its next stdin read.
void Out(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// With pad, eight upper-case digits as for HRESULTs: 5 becomes 0x00000005. Without pad, 5 prints
// as 0x5. The 16-byte buffer fits "0x", eight digits and the terminator.
std::string Hex(std::uint32_t v, bool pad) {
    char buf[16];
    std::snprintf(buf, sizeof buf, pad ? "0x%08X" : "0x%X", v);
    return buf;
}

// Applies the same escapes that Split undoes, so a printed string can be fed back as a quoted
// argument. Other bytes, UTF-8 included, pass unchanged: a<TAB>b"c becomes "a\tb\"c".
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// toStdString yields UTF-8, so Qt texts are quoted the same way as BSTR texts.
std::string Quote(const QString& text) {
    return Quote(text.toStdString());
}

// Renders a value as a type tag followed by its value. VT_BOOL prints the raw number, so true
// shows as bool -1. An unexpected type prints its vt number instead of being dropped.
std::string ValueText(const Variant& v) {
    switch (v.vt()) {
    case VT_EMPTY:
        return "empty";
    case VT_I2:
        return "i2 " + std::to_string(v.i2());
    case VT_I4:
        return "i4 " + std::to_string(v.i4());
    case VT_BOOL:
        return "bool " + std::to_string(v.boolVal());
    case VT_UI4:
        return "ui4 " + Hex(v.ui4(), true);
    case VT_BSTR:
        return "str " + Quote(BstrToUtf8(v.bstr()));
    // A by-reference string gets no tag, only its quoted text or null, so Event prints it as it
    // stands.
    case VT_BYREF_BSTR:
        return v.bstrRef() ? Quote(BstrToUtf8(*v.bstrRef())) : "null";
    // Both interface kinds print only obj or null; the pointer value is not shown.
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return v.unknown() ? "obj" : "null";
    default:
        return "vt " + std::to_string(v.vt());
    }
}

// Every dialog of the module comes here (the hooks hand the module this program's service).
class DriverDialogs final : public kx::KxDialogService {
public:
    // Starts false, so every dialog is answered as cancel until a dialogs ok command.
    bool ok = false;

    // Does not run the dialog. It logs the title and returns 1 under ok and 2 otherwise.
    int Exec(QDialog& dlg) override {
        Note(dlg.windowTitle(), {});
        return ok ? 1 : 2;
    }
    // Returns the first of Ok, Yes (or Cancel, No) that the box offers, so a Yes/No question under
    // cancel gets No. When the box offers neither, its default button comes back.
    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        Note(caption, text);
        for (const QMessageBox::StandardButton b :
             ok ? std::initializer_list{QMessageBox::Ok, QMessageBox::Yes}
                : std::initializer_list{QMessageBox::Cancel, QMessageBox::No})
            if (buttons & b)
                return b;
        return defaultButton;
    }
    // File choosers are logged and answered with an empty name, whatever ok says.
    QString OpenFileName(QWidget*, const QString& title, const QString&, const QString&, int) override {
        Note(title, {});
        return {};
    }
    QString SaveFileName(QWidget*, const QString& title, const QString&, const QString&, int,
                         const QString&) override {
        Note(title, {});
        return {};
    }
    // The color and font pickers log a fixed title and return no choice under either setting.
    std::optional<QColor> Color(QWidget*, const QColor&) override {
        Note(QStringLiteral("颜色"), {});
        return std::nullopt;
    }
    std::optional<QFont> Font(QWidget*, const QFont&) override {
        Note(QStringLiteral("字体"), {});
        return std::nullopt;
    }

private:
    // Each dialog line carries a quoted text, "" when there is no message, so all dialog lines
    // have the same shape.
    static void Note(const QString& title, const QString& text) {
        Out("dialog " + title.toStdString() + " " + Quote(text));
    }
};

// Maps the grid's event dispids to the names printed on event lines. Any other id prints Unknown
// instead of failing.
const char* EventName(DISPID id) {
    namespace E = KXGridLib::GridEvent;
    switch (id) {
    case E::SheetChange:
        return "SheetChange";
    case E::SelectionChange:
        return "SelectionChange";
    case E::EditFinish:
        return "EditFinish";
    case E::CellTextChange:
        return "CellTextChange";
    case E::CanPast:
        return "CanPast";
    case E::DblClick:
        return "DblClick";
    default:
        return "Unknown";
    }
}

// Words of a line; a quoted word keeps its blanks and has its escapes undone.
struct Word {
    std::string text;
    // Set for a word written in quotes, so a quoted "=" or "empty" stays a literal string and is
    // not taken as a keyword.
    bool quoted = false;
};

// Splits on blanks and tabs and returns nullopt, with why set, only for an unclosed quote. A
// closing quote ends its word even when text follows, so "a"b gives two words.
std::optional<std::vector<Word>> Split(const std::string& line, std::string& why) {
    std::vector<Word> words;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        Word w;
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                w.text += line[i++];
            words.push_back(std::move(w));
            continue;
        }
        w.quoted = true;
        for (++i;; ++i) {
            if (i >= line.size()) {
                why = "unterminated string";
                return std::nullopt;
            }
            if (line[i] == '"') {
                ++i;
                break;
            }
            if (line[i] == '\\' && i + 1 < line.size()) {
                switch (line[++i]) {
                case 't':
                    w.text += '\t';
                    break;
                case 'r':
                    w.text += '\r';
                    break;
                case 'n':
                    w.text += '\n';
                    break;
                default:
                    w.text += line[i];
                }
                continue;
            }
            w.text += line[i];
        }
        words.push_back(std::move(w));
    }
    return words;
}

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "0x10" and "020" both give 16. Empty
// text, trailing characters or an out-of-range value give nullopt.
std::optional<long long> Integer(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return v;
}

// Keeps named dispatch pointers and turns each parsed line into either a host action or an
// IDispatch call. The pending reply waits for the next EditFinish event.
class Driver {
public:
    Driver(KxControlHost& host, DriverDialogs& dialogs)
        : host_(host)
        , dialogs_(dialogs) {
        // The grid itself is kept under the name grid, so calls name it like any other kept
        // object, and release grid drops it as well.
        objects_["grid"] = ComPtr<IDispatch>(host.dispatch());
    }

    // False for a malformed line.
    bool Run(const std::string& line) {
        std::string why;
        const std::optional<std::vector<Word>> parsed = Split(line, why);
        if (!parsed)
            return Bad(why);
        const std::vector<Word>& w = *parsed;
        // A blank line is accepted and prints nothing.
        if (w.empty())
            return true;
        const std::string& cmd = w[0].text;
        // Keyword commands match only with their exact word count; otherwise the line falls
        // through to Invoke. For example, release alone reports expected <obj> <dispid>.
        if (cmd == "release" && w.size() == 2)
            return objects_.erase(w[1].text) > 0 || Bad("no object " + w[1].text);
        if (cmd == "reply" && w.size() == 2) {
            reply_ = w[1].text;
            return true;
        }
        // Any word other than ok or cancel falls through to Invoke and fails there.
        if (cmd == "dialogs" && w.size() == 2 && (w[1].text == "ok" || w[1].text == "cancel")) {
            dialogs_.ok = w[1].text == "ok";
            return true;
        }
        if (cmd == "show" && w.size() == 2)
            return Show(w[1].text);
        if (cmd == "dblclick" && w.size() == 3)
            return DoubleClick(w[1].text, w[2].text);
        if (cmd == "key" && w.size() == 2)
            return Key(w[1].text);
        if (cmd == "clipboard" && w.size() == 2) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(w[1].text));
            return true;
        }
        if (cmd == "canunload" && w.size() == 1)
            return CanUnload();
        return Invoke(w);
    }

    // The event sink's handler.
    void Event(DISPID id, std::span<const Variant> args) {
        std::string line = std::string("event ") + EventName(id);
        for (const Variant& a : args)
            line += " " + (a.vt() == VT_BYREF_BSTR ? ValueText(a) : NumberText(a));
        Out(line);
        // The reply is used once: it is written into the third, by-reference string argument of
        // EditFinish and then cleared, so later EditFinish events leave that argument untouched.
        if (id == KXGridLib::GridEvent::EditFinish && reply_ && args.size() == 3 && args[2].bstrRef()) {
            *args[2].bstrRef() = Utf8ToBstr(*reply_);
            reply_.reset();
        }
    }

    void ReleaseAll() { objects_.clear(); }

private:
    // Drops the tag before the first blank, so "ui4 0x00000005" becomes "0x00000005". Texts
    // without a blank, such as empty or obj, stay whole.
    static std::string NumberText(const Variant& v) {
        const std::string t = ValueText(v);
        const std::size_t blank = t.find(' ');
        return blank == std::string::npos ? t : t.substr(blank + 1);
    }

    static bool Bad(const std::string& why) {
        Out("? " + why);
        return false;
    }

    // The order of checks matters. Quoted words are always strings; empty and null come before
    // kept names, and kept names before numbers, so an object named 12 shadows the number 12. A
    // word that fits no form gives nullopt.
    std::optional<Variant> Argument(const Word& w) {
        if (w.quoted)
            return Variant::Str(Utf8ToBstr(w.text));
        const std::string& t = w.text;
        if (t == "empty")
            return Variant();
        if (t == "null")
            return Variant::Dispatch(nullptr);
        if (const auto it = objects_.find(t); it != objects_.end())
            return Variant::Dispatch(it->second.Get());
        // substr(2) relies on every prefix used below being two characters long.
        const auto typed = [&](const char* prefix) {
            return t.rfind(prefix, 0) == 0 ? std::optional<std::string>(t.substr(2)) : std::nullopt;
        };
        // s: truncates to 16 bits and u: to 32 bits, so s:70000 gives 4464.
        if (const auto v = typed("s:"); v && Integer(*v))
            return Variant::I2(static_cast<std::int16_t>(*Integer(*v)));
        if (const auto v = typed("u:"); v && Integer(*v))
            return Variant::UI4(static_cast<std::uint32_t>(*Integer(*v)));
        // b: passes the parsed number into the VT_BOOL variant, so b:-1 and b:1 are distinct
        // inputs.
        if (const auto v = typed("b:"); v && Integer(*v))
            return Variant::Integer(VT_BOOL, *Integer(*v));
        // The whole rest must parse as a double. "d:" alone or "d:1.5x" falls through to the
        // integer check and is rejected there.
        if (const auto v = typed("d:")) {
            char* end = nullptr;
            const double d = std::strtod(v->c_str(), &end);
            if (!v->empty() && *end == '\0')
                return Variant::R8(d);
        }
        // A plain integer becomes a 32-bit long, truncated when it is larger.
        if (const auto v = Integer(t))
            return Variant::I4(static_cast<std::int32_t>(*v));
        return std::nullopt;
    }

    // The accepted form is an optional name and =, an optional get or put, then the object, the
    // dispid and the arguments. Any bad argument stops the line before a call is made.
    bool Invoke(const std::vector<Word>& w) {
        std::size_t i = 0;
        std::string keep;
        if (w.size() > 2 && w[1].text == "=" && !w[1].quoted) {
            keep = w[0].text;
            i = 2;
        }
        std::uint16_t flags = DISPATCH_METHOD;
        if (i < w.size() && (w[i].text == "get" || w[i].text == "put")) {
            flags = w[i].text == "get" ? DISPATCH_PROPERTYGET : DISPATCH_PROPERTYPUT;
            ++i;
        }
        // At least an object and a dispid must remain after the prefix words.
        if (i + 2 > w.size())
            return Bad("expected <obj> <dispid>");
        const auto obj = objects_.find(w[i].text);
        if (obj == objects_.end())
            return Bad("no object " + w[i].text);
        const std::optional<long long> dispid = Integer(w[i + 1].text);
        if (!dispid)
            return Bad("bad dispid " + w[i + 1].text);
        std::vector<Variant> args;
        for (std::size_t a = i + 2; a < w.size(); ++a) {
            std::optional<Variant> v = Argument(w[a]);
            if (!v)
                return Bad("bad argument " + w[a].text);
            args.push_back(std::move(*v));
        }
        // The call may release the object it was made on (through an event): hold it.
        const ComPtr<IDispatch> target = obj->second;
        try {
            // Each completed call prints its result, even when it is empty. An OLE error prints
            // the HRESULT padded and the scode unpadded, and the line still counts as well formed.
            const Variant result = Call(target.Get(), static_cast<DISPID>(*dispid), flags, args);
            Out("= " + ValueText(result));
            // A name is kept only for a non-null dispatch result. Keeping replaces any object
            // already under that name.
            if (!keep.empty() && result.dispatch())
                objects_[keep] = ComPtr<IDispatch>(result.dispatch());
        } catch (const KxOleError& e) {
            Out("! " + Hex(static_cast<std::uint32_t>(e.hr()), true) + " " +
                Hex(static_cast<std::uint32_t>(e.scode()), false) + " " + e.what());
        }
        return true;
    }

    // Mouse input goes to the scroll area's viewport, so dblclick coordinates are in viewport
    // space.
    QWidget* ViewPort() const {
        auto* view = host_.findChild<QAbstractScrollArea*>(QStringLiteral("KXGridEditor"));
        return view ? view->viewport() : nullptr;
    }

    // Parses WxH: 640x480 gives 640 and 480, while 640 alone or a non-number side is a malformed
    // line.
    bool Show(const std::string& size) {
        const std::size_t x = size.find('x');
        const auto w = Integer(size.substr(0, x)),
                   h = x == std::string::npos ? std::nullopt : Integer(size.substr(x + 1));
        if (!w || !h)
            return Bad("bad size " + size);
        host_.resize(static_cast<int>(*w), static_cast<int>(*h));
        host_.show();
        host_.activateWindow();
        // Waits until the window is exposed, then focuses the editor so that later key commands
        // have a target.
        if (!QTest::qWaitForWindowExposed(&host_))
            return Bad("the window did not show");
        if (QWidget* view = host_.findChild<QWidget*>(QStringLiteral("KXGridEditor")))
            view->setFocus();
        QCoreApplication::processEvents();
        return true;
    }

    // The single click and the double click both go to the viewport at the same point, with no
    // modifiers.
    bool DoubleClick(const std::string& xs, const std::string& ys) {
        const auto x = Integer(xs), y = Integer(ys);
        QWidget* port = ViewPort();
        if (!x || !y || !port)
            return Bad("cannot double click");
        const QPoint at(static_cast<int>(*x), static_cast<int>(*y));
        QTest::mouseClick(port, Qt::LeftButton, {}, at);
        QTest::mouseDClick(port, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        return true;
    }

    // Only the first key of the sequence is pressed, so "Ctrl+End" gives End with Ctrl. An
    // unparsable name yields an empty sequence and a malformed line. With no focused widget, the
    // editor gets the key.
    bool Key(const std::string& name) {
        const QKeySequence seq = QKeySequence::fromString(QString::fromStdString(name));
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = host_.findChild<QWidget*>(QStringLiteral("KXGridEditor"));
        if (seq.isEmpty() || !target)
            return Bad("cannot press " + name);
        QTest::keyClick(target, seq[0].key(), seq[0].keyboardModifiers());
        QCoreApplication::processEvents();
        return true;
    }

    // Takes the module path from the registry entry for the grid's CLSID and asks the module
    // already in the process. RTLD_NOLOAD does not load anything, so an unregistered or unloaded
    // module reports that it is not loaded.
    bool CanUnload() {
        Registry reg;
        Guid clsid;
        std::optional<std::string> path;
        if (ReadRegistry(reg) == S_OK && CLSIDFromProgID(KXGridLib::ProgID_KXGrid, &clsid) == S_OK)
            path = reg.Value("CLSID\\" + clsid.ToString() + "\\InprocServer32");
        void* module = path ? dlopen(path->c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
        const auto fn = module ? reinterpret_cast<DllEntryFn>(dlsym(module, "DllCanUnloadNow")) : nullptr;
        if (!fn)
            return Bad("the module is not loaded");
        Out(std::string("canunload ") + (fn() == S_OK ? "S_OK" : "S_FALSE"));
        // Balances the reference that the RTLD_NOLOAD dlopen took, leaving the module loaded as
        // before.
        dlclose(module);
        return true;
    }

    KxControlHost& host_;
    DriverDialogs& dialogs_;
    // ComPtr holds a reference for each name, so a kept object lives until it is released,
    // reassigned or dropped by ReleaseAll.
    std::map<std::string, ComPtr<IDispatch>> objects_;
    // Set by reply and emptied when an EditFinish uses it.
    std::optional<std::string> reply_;
};

} // namespace

// Exits with 2 when the control cannot be created, otherwise 1 if any line was malformed,
// otherwise 0. OLE errors from calls do not change the status.
int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    DriverDialogs dialogs;
    const kx::ScopedDialogService scoped(dialogs);

    Guid clsid;
    // A ProgID that the registry cannot resolve ends the run before any window exists.
    if (const HRESULT hr = CLSIDFromProgID(KXGridLib::ProgID_KXGrid, &clsid); hr != S_OK) {
        Out("! " + Hex(static_cast<std::uint32_t>(hr), true) + " 0x0 " + HresultText(hr) + " " +
            LastErrorText());
        return 2;
    }
    int status = 0;
    {
        // The inner block ends the lifetimes of the host, driver and sink before main returns.
        KxControlHost host(clsid, KXGridLib::IID_DKXGridEvents);
        if (host.status() != S_OK) {
            Out("! " + Hex(static_cast<std::uint32_t>(host.status()), true) + " 0x0 " +
                host.errorText().toStdString());
            return 2;
        }
        // This is the size used until a show command sets another.
        host.resize(400, 300);
        Driver driver(host, dialogs);
        const auto sink =
            KxEventSink::Create([&](DISPID id, std::span<const Variant> args) { driver.Event(id, args); });
        // The sink is advised before any command is read, so events fired by the first call are
        // printed.
        host.advise(sink.Get());
        for (std::string line; std::getline(std::cin, line);)
            if (!driver.Run(line))
                status = 1;
        // Kept references are dropped while the host still exists, before it is destroyed at the
        // end of the block.
        driver.ReleaseAll();
    }
    return status;
}
