#pragma once
// The grid view in a window over a sheet, as the control will set it up, with a sink that
// records every event.
#include "CKXGridEditor.h"
#include "CKXGridSheet.h"
#include "GridTestUtil.h"
#include "IKXGridEventSink.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace gridtest {

class RecordingSink : public IKXGridEventSink {
public:
    struct EditFinish {
        std::int32_t col = 0, row = 0;
        QByteArray text;
    };

    void FireSelectionChange(std::int32_t c1, std::int32_t r1, std::int32_t c2, std::int32_t r2,
                             std::int32_t fc, std::int32_t fr) override {
        selections.push_back({c1, r1, c2, r2, fc, fr});
    }
    void FireDblClick(std::int32_t x, std::int32_t y) override {
        dblClicks.push_back(QPoint(x, y));
        if (onDblClick)
            onDblClick();
    }
    void FireEditFinish(std::int32_t col, std::int32_t row, QByteArray& text) override {
        ++editFinishes;
        edits.push_back({col, row, text});
        if (onEditFinish)
            onEditFinish(col, row, text);
    }
    void FireCanPast() override { ++canPasts; }
    void SelectSheet(std::int32_t index) override {
        ++sheetSelects;
        selectedSheets.push_back(index);
    }

    void Clear() { *this = RecordingSink(); }

    std::vector<std::array<std::int32_t, 6>> selections;
    std::vector<QPoint> dblClicks;
    std::vector<EditFinish> edits;
    std::vector<std::int32_t> selectedSheets;
    int editFinishes = 0, canPasts = 0, sheetSelects = 0;
    // Run inside the events, as a host's handlers run.
    std::function<void()> onDblClick;
    std::function<void(std::int32_t, std::int32_t, QByteArray&)> onEditFinish;
};

struct ViewRig {
    // A sheet of cols x rows cells of w x h in a view whose client is `client`, shown.
    ViewRig(std::int32_t cols, std::int32_t rows, QSize client = QSize(800, 600), std::int32_t w = 80,
            std::int32_t h = 19)
        : ViewRig(std::make_unique<CKXGridSheet>("S", cols, rows, w, h, 0), client) {}
    ViewRig(std::unique_ptr<CKXGridSheet> s, QSize client)
        : sheet(std::move(s)) {
        sheet->SetOwnerWnd(&view);
        view.SetEventSink(&sink);
        view.AttachSheet(sheet.get());
        Resize(client);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_EQ(view.viewport()->size(), client);
        Settle();
    }
    ~ViewRig() {
        view.AttachSheet(nullptr);
        sheet->SetOwnerWnd(nullptr);
    }

    // The bars are always on: the window is the client plus their extents.
    void Resize(QSize client) {
        view.resize(client + QSize(view.verticalScrollBar()->sizeHint().width(),
                                   view.horizontalScrollBar()->sizeHint().height()));
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    void Activate() {
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), &view);
    }

    // What the window shows (the backing store, partial repaints included) and what a fresh
    // paint of the whole client gives.
    QImage Shown() const {
        const QImage window = view.screen()->grabWindow(view.winId()).toImage();
        return window.copy(QRect(view.viewport()->pos(), view.viewport()->size()))
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage Fresh() const { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    KXRANGE Selection() const { return sheet->GetSelection(); }
    KXCELLPOS Focus() const { return sheet->GetFocusCell(); }

    // Saves the client for reviewers when KX_SHOT_DIR is set.
    void Shot(const char* name) const {
        const QString dir = qEnvironmentVariable("KX_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        EXPECT_TRUE(Shown().save(dir + "/" + name));
    }

    RecordingSink sink;
    CKXGridEditor view;
    std::unique_ptr<CKXGridSheet> sheet;
};

inline QRgb Px(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

// Where two pictures of the client differ: the count and the bounding box of the pixels.
inline testing::AssertionResult SamePicture(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return testing::AssertionFailure() << "sizes differ";
    QRect box;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (Px(a, x, y) != Px(b, x, y)) {
                box |= QRect(x, y, 1, 1);
                ++count;
            }
    if (count == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << count << " pixels differ in (" << box.left() << "," << box.top()
                                       << ")-(" << box.right() << "," << box.bottom() << ")";
}

} // namespace gridtest
