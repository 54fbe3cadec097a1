// The host's side of kxcom: calls by dispatch id, event sinks, the control host widget and the
// automation colours.
#include "kx/kxcomHost.h"

#include <QGuiApplication>
#include <QPalette>
#include <QVBoxLayout>

#include <array>

namespace kxcom {

// Any failure comes back as a KxOleError rather than an HRESULT. A DISP_E_EXCEPTION carries the
// callee's scode and description. Any other code carries S_OK as its scode and a text built from
// the HRESULT. A null dispatch throws E_POINTER before anything is invoked.
Variant Call(IDispatch* disp, DISPID dispid, std::uint16_t flags, std::span<const Variant> args) {
    if (!disp)
        throw KxOleError(E_POINTER, S_OK, "对象为空");
    Variant result;
    ExcepInfo excep;
    std::uint32_t argErr = 0;
    const HRESULT hr = disp->Invoke(dispid, flags, args.data(), static_cast<std::uint32_t>(args.size()),
                                    &result, &excep, &argErr);
    if (hr == S_OK)
        return result;
    if (hr == DISP_E_EXCEPTION)
        throw KxOleError(hr, excep.scode, BstrToUtf8(excep.description));
    std::string text = "调用失败：" + HresultText(hr);
    // Only for these two codes does argErr name an argument; it is zero-based, so the text adds
    // one (argErr 0 reads as the 1st argument).
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW)
        text += "（第 " + std::to_string(argErr + 1) + " 个参数）";
    throw KxOleError(hr, S_OK, text);
}

// ---------------------------------------------------------------------------------------------

KxEventSink::KxEventSink(Handler handler)
    : handler_(std::move(handler)) {}

// The new object is adopted, so the returned pointer owns the reference it starts with.
ComPtr<KxEventSink> KxEventSink::Create(Handler handler) {
    return ComPtr<KxEventSink>::Adopt(new KxEventSink(std::move(handler)));
}

// The sink exposes no names: every lookup fails and sets the id to -1 when there is somewhere to
// put it.
HRESULT KxEventSink::GetIDsOfNames(const Bstr&, DISPID* dispid) noexcept {
    if (dispid)
        *dispid = -1;
    return DISP_E_UNKNOWNNAME;
}

// Every event goes to the handler whatever the flags. The result is reset to EMPTY. Without a
// handler the call still answers S_OK.
HRESULT KxEventSink::Invoke(DISPID dispid, std::uint16_t, const Variant* args, std::uint32_t argc,
                            Variant* result, ExcepInfo*, std::uint32_t*) noexcept {
    // Null args are refused only when arguments are announced; argc 0 with null args gives the
    // handler an empty span.
    if (argc > 0 && !args)
        return E_POINTER;
    if (result)
        *result = Variant();
    if (!handler_)
        return S_OK;
    // The handler may disconnect this sink or let the last reference go while it runs.
    const ComPtr<KxEventSink> keep(this);
    const Handler handler = handler_;
    try {
        handler(dispid, std::span<const Variant>(args, argc));
        return S_OK;
    } catch (...) {
        // The exception's details are dropped and excep is left untouched, so the source sees only
        // DISP_E_EXCEPTION.
        return DISP_E_EXCEPTION;
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Wraps a raw xmlDoc pointer as IKxXmlDomDocument. The default destructor never frees it, so
// whoever owns the xmlDoc must keep it alive as long as any reference to the wrapper.
class XmlDocument final : public Object<XmlDocument, IKxXmlDomDocument> {
public:
    explicit XmlDocument(xmlDoc* doc)
        : doc_(doc) {}
    HRESULT Document(xmlDoc** doc) noexcept override {
        if (!doc)
            return E_POINTER;
        *doc = doc_;
        return S_OK;
    }

private:
    friend class Object<XmlDocument, IKxXmlDomDocument>;
    // A private destructor, reachable only by the Object base as a friend, keeps other code from
    // deleting the object or making it on the stack.
    ~XmlDocument() override = default;
    xmlDoc* doc_;
};

// The site handed to the hosted control; it answers only the user mode fixed when the host is
// built.
class HostSite final : public Object<HostSite, IKxControlSite> {
public:
    explicit HostSite(bool userMode)
        : userMode_(userMode) {}
    HRESULT AmbientUserMode(bool* userMode) noexcept override {
        if (!userMode)
            return E_POINTER;
        *userMode = userMode_;
        return S_OK;
    }

private:
    friend class Object<HostSite, IKxControlSite>;
    ~HostSite() override = default;
    bool userMode_;
};

} // namespace

ComPtr<IKxXmlDomDocument> WrapXmlDocument(xmlDoc* doc) {
    return ComPtr<IKxXmlDomDocument>::Adopt(new XmlDocument(doc));
}

// Each failing step records its code and text through Fail and returns at once. Members set before
// that point stay for the destructor, and status_ stays at the failure. For example, a failed
// CreateInstance leaves control_ null, so dispatch() and control() answer null.
KxControlHost::KxControlHost(const Guid& clsid, const Guid& eventsIid, QWidget* parent, bool userMode)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (const HRESULT hr = CreateInstance(clsid, control_); hr != S_OK) {
        Fail(hr, QString::fromStdString(LastErrorText()));
        return;
    }
    dispatch_ = control_.As<IDispatch>();
    // A null events IID, a control without a container, or one without that point leaves events_
    // empty. This is not a failure (status still reaches S_OK), but advise() then answers
    // CONNECT_E_NOCONNECTION.
    if (!eventsIid.IsNull()) {
        if (const auto container = control_.As<IConnectionPointContainer>()) {
            IConnectionPoint* point = nullptr;
            if (container->FindConnectionPoint(eventsIid, &point) == S_OK)
                events_ = ComPtr<IConnectionPoint>::Adopt(point);
        }
    }
    // The site is kept in site_ so it lives as long as the control may use it; the destructor
    // detaches it from the control before letting it go.
    site_ = ComPtr<IKxControlSite>::Adopt(new HostSite(userMode));
    if (const HRESULT hr = control_->SetSite(site_.Get()); hr != S_OK) {
        Fail(hr, QStringLiteral("控件不接受容器"));
        return;
    }
    QWidget* window = nullptr;
    // A control that answers S_OK but gives no window is recorded as E_POINTER, so status_ never
    // becomes S_OK without a window.
    if (const HRESULT hr = control_->CreateControlWindow(this, &window); hr != S_OK || !window) {
        Fail(hr != S_OK ? hr : E_POINTER, QStringLiteral("控件没有创建窗口"));
        return;
    }
    window_ = window;
    layout->addWidget(window);
    // status_ starts at E_UNEXPECTED and is set to S_OK only here, after every step has passed.
    status_ = S_OK;
}

// The order matters. Sinks are unadvised through the point while the control still lives. Then the
// control is closed and its site cleared before the references go. All of this happens before
// QWidget deletes the child window.
KxControlHost::~KxControlHost() {
    if (events_) {
        // Unadvise answers are ignored; cookies_ holds only cookies that Advise accepted.
        for (const std::uint32_t cookie : cookies_)
            events_->Unadvise(cookie);
    }
    events_.Reset();
    if (control_) {
        control_->Close();
        control_->SetSite(nullptr);
    }
    dispatch_.Reset();
    control_.Reset();
    site_.Reset();
}

HRESULT KxControlHost::Fail(HRESULT hr, const QString& text) {
    status_ = hr;
    errorText_ = text;
    return hr;
}

// The cookie is recorded only on success, so the destructor unadvises only what this host
// connected.
HRESULT KxControlHost::advise(IUnknown* sink) {
    if (!events_)
        return CONNECT_E_NOCONNECTION;
    std::uint32_t cookie = 0;
    const HRESULT hr = events_->Advise(sink, &cookie);
    if (hr == S_OK)
        cookies_.push_back(cookie);
    return hr;
}

} // namespace kxcom

// ---------------------------------------------------------------------------------------------

namespace kx {

// The top byte chooses the case. 0x00 is given back unchanged, 0x02 has its top byte cleared
// (0x02123456 -> 0x00123456), and 0x80 is looked up in the palette. Any other top byte answers 0.
std::uint32_t TranslateOleColor(std::uint32_t oleColor) {
    switch (oleColor >> 24) {
    case 0x00:
        return oleColor;
    case 0x02:
        return oleColor & 0x00FFFFFF;
    case 0x80:
        break;
    default:
        return 0;
    }
    // The system colour indexes 0-30 (25 has no colour) as palette roles.
    using R = QPalette::ColorRole;
    constexpr std::array<int, 31> roles{
        R::Button,          // 0
        R::Window,          // 1
        R::Highlight,       // 2
        R::Mid,             // 3
        R::Window,          // 4
        R::Base,            // 5
        R::Shadow,          // 6
        R::WindowText,      // 7
        R::Text,            // 8
        R::HighlightedText, // 9
        R::Button,          // 10
        R::Button,          // 11
        R::Mid,             // 12
        R::Highlight,       // 13
        R::HighlightedText, // 14
        R::Button,          // 15
        R::Dark,            // 16
        R::PlaceholderText, // 17
        R::ButtonText,      // 18
        R::Text,            // 19
        R::Light,           // 20
        R::Shadow,          // 21
        R::Midlight,        // 22
        R::ToolTipText,     // 23
        R::ToolTipBase,     // 24
        -1,                 // 25
        R::Link,            // 26
        R::Highlight,       // 27
        R::Mid,             // 28
        R::Highlight,       // 29
        R::Window           // 30
    };
    // For example, 0x80000005 gives index 5, the Base role. Index 25 and anything from 31 up
    // answer 0.
    const std::uint32_t index = oleColor & 0x00FFFFFF;
    if (index >= roles.size() || roles[index] < 0)
        return 0;
    // Without an application (a tool that only registers) there is no palette to ask.
    const QPalette palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette();
    // The colour is packed with red in the low byte. A red of 0x10, green of 0x20 and blue of 0x30
    // give 0x00302010.
    const QColor c = palette.color(QPalette::Active, static_cast<R>(roles[index]));
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

} // namespace kx
