/*
 * Test fixture that shows the design canvas beside a second focusable widget in a top-level window
 * and logs each canvas callback as a short string. SetUp wires six canvas callbacks into log, and
 * Events() returns and clears everything recorded since its last call, so a test can read events
 * step by step. Add builds an item with Make, hands it to the canvas and sets its Owner. The
 * mouse, key and wheel helpers send their input to the viewport. A scripted dialog service is
 * installed for the fixture's lifetime, and TearDown checks that all its answers were used.
 */
#pragma once
// The design canvas on an offscreen window for the canvas suites: zoom 1 and scroll 0, so a
// logical point is a viewport point; every event is recorded in order.
#include "untKxWnd.h"

#include "ScriptedDialogService.h"

#include "kx/QtBytes.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace canvastest {

inline QByteArray Fixture(const char* name) {
    // KX_FIXTURE_DIR is a string literal given at build time; a file that fails to open is a
    // non-fatal test failure and yields an empty array.
    QFile f(QStringLiteral(KX_FIXTURE_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Converts UTF-8 text to CP936 bytes, the form the tests assign to Name and FontName and compare
// against.
inline QByteArray Gbk(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

// Builds a free item of type T at the given bounds; it belongs to no canvas until it is passed to
// AddItem.
template <class T = TKXRect> std::unique_ptr<T> Make(int left, int top, int width, int height) {
    auto item = std::make_unique<T>();
    item->SetBounds(QPoint(left, top), width, height);
    return item;
}

inline QByteArray Block(std::initializer_list<TKxItem*> items) {
    return MakeClipboardBlock(std::vector<TKxItem*>(items));
}

class CanvasRig : public testing::Test {
protected:
    void SetUp() override {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        window.resize(700, 560);
        canvas.setGeometry(0, 0, 600, 500);
        other.setGeometry(620, 10, 60, 24);
        other.setFocusPolicy(Qt::StrongFocus);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        canvas.setFocus();
        canvas.CanEdit = true;
        // Keeps the last created item so a test can reach an item the canvas made itself.
        canvas.OnCreated = [this](TKxWnd&, TKxItem& item) {
            created = &item;
            log.push_back("created");
        };
        canvas.OnSelectedChanged = [this](TKxWnd& w, const std::vector<TKxItem*>& list) {
            // The list handed to the callback must be the canvas's own selection vector, not a
            // copy.
            EXPECT_EQ(&list, &w.Selection());
            log.push_back("selected");
        };
        canvas.OnModified = [this](TKxWnd&) { log.push_back("modified"); };
        // The callback receives top before left, but the entry is written left first, as in
        // lefttop 0,0 h v.
        canvas.OnLeftTopChanged = [this](TKxWnd&, int top, int left, int, int, bool h, bool v) {
            log.push_back("lefttop " + std::to_string(left) + "," + std::to_string(top) + (h ? " h" : "") +
                          (v ? " v" : ""));
        };
        canvas.OnDblClick = [this](TKxWnd&, const std::vector<TKxItem*>&) { log.push_back("dblclick"); };
        canvas.OnCanPaste = [this](TKxWnd&, bool can) { log.push_back(can ? "canpaste 1" : "canpaste 0"); };
    }
    void TearDown() override {
        window.close();
        // Fails the test if any scripted dialog answer was never consumed.
        dialogs.VerifyAllUsed();
    }

    // The events since the last call.
    std::vector<std::string> Events() { return std::exchange(log, {}); }

    template <class T = TKXRect> T& Add(int left, int top, int width, int height) {
        // AddItem takes ownership and returns the stored item; the reference stays valid while the
        // canvas keeps it.
        auto& item = static_cast<T&>(canvas.AddItem(Make<T>(left, top, width, height)));
        item.Owner = &canvas;
        return item;
    }
    TKxLine& AddLine(int left, int top, int width, int height) {
        return Add<TKxLine>(left, top, width, height);
    }

    void Press(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mousePress(canvas.viewport(), Qt::LeftButton, mods, QPoint(x, y));
    }
    void MoveTo(int x, int y) { QTest::mouseMove(canvas.viewport(), QPoint(x, y)); }
    void Release(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseRelease(canvas.viewport(), Qt::LeftButton, mods, QPoint(x, y));
    }
    void Click(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Press(x, y, mods);
        Release(x, y, mods);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&canvas, key, mods);
    }
    void Wheel(int dy) {
        const QPointF at(50, 50);
        // A vertical angle delta of dy at viewport point 50,50 with no pixel delta, sent straight
        // to the viewport.
        QWheelEvent wheel(at, canvas.viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.viewport(), &wheel);
    }
    QImage Grab() { return canvas.viewport()->grab().toImage(); }
    // Resizes the canvas so that its viewport has this size.
    void ViewportSize(int w, int h) {
        // The frame and any scrollbars make the widget larger than its viewport; adding that
        // difference gives the widget size, and the assert fails if the resize changes it.
        const QSize extra = canvas.size() - canvas.viewport()->size();
        canvas.resize(QSize(w, h) + extra);
        ASSERT_EQ(canvas.viewport()->size(), QSize(w, h));
    }
    bool Load(const QByteArray& data) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        return canvas.LoadFromStream(buffer);
    }
    QByteArray Save() {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        canvas.SaveToStream(buffer);
        return buffer.data();
    }

    // Order matters: dialogs must exist before scope installs it, and window before the two
    // widgets that take it as parent.
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope{dialogs};
    QWidget window;
    TKxWnd canvas{&window};
    QWidget other{&window}; // takes the focus away
    std::vector<std::string> log;
    TKxItem* created = nullptr;
};

} // namespace canvastest
