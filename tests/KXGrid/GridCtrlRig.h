#pragma once
// A grid control made in this process (as its factory makes it), optionally with its window in a
// host widget, and a sink that records every event; a handler may act inside the events.
#include "CKXGridCtrl.h"
#include "CKXGridEditor.h"
#include "CKXGridSheet.h"
#include "CKXTabCtrl.h"
#include "KXGridLib.h"

#include "kx/kxcomHost.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace gridtest {

class TestSite final : public kxcom::Object<TestSite, kxcom::IKxControlSite> {
public:
    explicit TestSite(bool userMode)
        : userMode_(userMode) {}
    kxcom::HRESULT AmbientUserMode(bool* userMode) noexcept override {
        *userMode = userMode_;
        return kxcom::S_OK;
    }

private:
    friend class kxcom::Object<TestSite, kxcom::IKxControlSite>;
    ~TestSite() override = default;
    bool userMode_;
};

struct GridEvent {
    kxcom::DISPID id;
    std::vector<kxcom::Variant> args;
};

class GridRig {
public:
    enum class Window { None, User, Design };

    explicit GridRig(Window window = Window::User, QSize client = QSize(400, 300)) {
        void* v = nullptr;
        EXPECT_EQ(CKXGridCtrl::Create(kxcom::IDispatch::kIid, &v), kxcom::S_OK);
        disp = kxcom::ComPtr<kxcom::IDispatch>::Adopt(static_cast<kxcom::IDispatch*>(v));
        grid = KXGridLib::KxGrid(disp);
        control = disp.As<kxcom::IKxControl>();
        auto container = disp.As<kxcom::IConnectionPointContainer>();
        kxcom::IConnectionPoint* point = nullptr;
        EXPECT_EQ(container->FindConnectionPoint(KXGridLib::IID_DKXGridEvents, &point), kxcom::S_OK);
        events_ = kxcom::ComPtr<kxcom::IConnectionPoint>::Adopt(point);
        sink_ = kxcom::KxEventSink::Create([this](kxcom::DISPID id, std::span<const kxcom::Variant> args) {
            events.push_back({id, {args.begin(), args.end()}});
            // A copy: the handler may replace itself.
            if (const auto handler = onEvent)
                handler(id, args);
        });
        EXPECT_EQ(events_->Advise(sink_.Get(), &cookie_), kxcom::S_OK);
        if (window == Window::None)
            return;
        const auto site = kxcom::ComPtr<TestSite>::Adopt(new TestSite(window == Window::User));
        control->SetSite(site.Get());
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* w = nullptr;
        EXPECT_EQ(control->CreateControlWindow(&host, &w), kxcom::S_OK);
        layout->addWidget(w);
        host.resize(client);
    }
    ~GridRig() {
        if (control)
            control->Close();
        Release();
    }
    // Lets the control go: every reference the rig holds, the event connection's included.
    void Release() {
        sink_->Disconnect();
        if (events_)
            events_->Unadvise(cookie_);
        events_.Reset();
        control.Reset();
        grid.Reset();
        disp.Reset();
    }
    GridRig(const GridRig&) = delete;
    GridRig& operator=(const GridRig&) = delete;

    // The control behind the interface (this program links the control's classes).
    CKXGridCtrl& Ctrl() const { return *static_cast<CKXGridCtrl*>(disp.Get()); }
    bool Alive() const { return static_cast<bool>(disp); }
    CKXGridEditor* View() const { return Ctrl().View(); }
    CKXTabCtrl* Tabs() const { return Ctrl().Tabs(); }

    void Show() {
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // The values of the SheetChange events so far, and forgets every event.
    std::vector<int> TakeSheetChanges() {
        std::vector<int> out;
        for (const GridEvent& e : events)
            if (e.id == KXGridLib::GridEvent::SheetChange)
                out.push_back(e.args[0].i2());
        events.clear();
        return out;
    }

    // Tabs equal the sheets in count, order and text, and the current tab is the current sheet.
    void ExpectTabsMatch() const {
        CKXTabCtrl* tabs = Tabs();
        ASSERT_TRUE(tabs);
        const KXSheetList& sheets = Ctrl().Sheets();
        ASSERT_EQ(tabs->GetItemCount(), static_cast<std::int32_t>(sheets.size()));
        for (std::size_t i = 0; i < sheets.size(); ++i)
            EXPECT_EQ(tabs->Item(static_cast<std::int32_t>(i)).text, sheets[i]->SheetName) << i;
        if (Ctrl().Current() >= 0) {
            EXPECT_EQ(tabs->GetCurSel(), Ctrl().Current());
            EXPECT_EQ(View()->Sheet(), sheets[static_cast<std::size_t>(Ctrl().Current())].get());
        } else {
            EXPECT_EQ(View()->Sheet(), nullptr);
        }
        // Only the shown sheet has the view as its owner.
        for (const auto& s : sheets)
            EXPECT_EQ(s->OwnerWnd(), s.get() == View()->Sheet() ? View() : nullptr);
    }

    kxcom::ComPtr<kxcom::IDispatch> disp;
    KXGridLib::KxGrid grid;
    kxcom::ComPtr<kxcom::IKxControl> control;
    QWidget host;
    std::vector<GridEvent> events;
    std::function<void(kxcom::DISPID, std::span<const kxcom::Variant>)> onEvent;

private:
    kxcom::ComPtr<kxcom::IConnectionPoint> events_;
    kxcom::ComPtr<kxcom::KxEventSink> sink_;
    std::uint32_t cookie_ = 0;
};

// The error a call answers: its scode (0 when it succeeded).
template <class F> kxcom::HRESULT ScodeOf(F&& call) {
    try {
        call();
        return kxcom::S_OK;
    } catch (const kxcom::KxOleError& e) {
        return e.scode() != kxcom::S_OK ? e.scode() : e.hr();
    }
}

} // namespace gridtest
