#pragma once
// The property model behind the inspector: every editable field of every item kind is one
// property class (100 in all); each item lists its groups of them. A property shows its field as a value
// text, says how it is edited (typed in place, picked from a list, or set in a dialog), writes the typed or
// picked text back into the live item and repaints the canvas that owns the item.
//
// The model keeps nothing of its own: it edits the item objects. Captions, values and choices
// are display texts (QString); item fields stay code page 936 bytes.
#include "untKXItem.h"
#include "untPropClass.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class QLineEdit;
class QPainter;
class QRect;
class QWidget;

// "TProp_Item_LeftMargin" …
const char* PropClassName(TPropClass cls);

// How a value is edited.
enum TPropEditorKind : std::uint8_t { ekInPlace = 0, ekDialog = 1, ekList = 2 };

// A value the item cannot take: an empty or repeated name, no cells, a highest place below
// the lowest, text code page 936 cannot hold, a picture file that cannot be read. The field
// is unchanged and the property shows the field's text again. what() is the message (UTF-8).
class TPropRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TProp {
public:
    virtual ~TProp() = default;
    TProp(const TProp&) = delete;
    TProp& operator=(const TProp&) = delete;

    TPropClass Class() const { return class_; }
    // Whether a change repaints the owning canvas.
    bool Repaints() const;

    // Stores the text in Value, then writes the field. Text that does not parse restores the
    // field's text in Value and Editor; a refused value raises TPropRefused.
    virtual void SetValue(const QString& text);
    // Appends the drop-down choices in the order shown.
    virtual void GetValues(QStringList& list) const;
    // Never refuses.
    virtual bool Validate(const QString& text) const;
    // Runs the property's dialog (parent: the editor's window); Cancel changes nothing.
    virtual void Edit();
    // Value as one left-aligned, vertically centred line, cut with an ellipsis.
    void DrawValue(QPainter& canvas, const QRect& rect) const;

    TKxItem* Item;   // not owned
    QString Caption; // the name column
    QString Value;   // the value column
    std::uint8_t EditorKind = ekInPlace;
    bool ReadOnly = false;
    QLineEdit* Editor; // the inspector's edit box (not owned; may be null)

protected:
    TProp(TPropClass cls, TKxItem& item, QLineEdit* editor);
    // Puts text into Value and the edit box.
    void Show(const QString& text);
    void RepaintOwner() const;
    QWidget* DialogParent() const;

private:
    TPropClass class_;
};

// The virtual constructor: a property of the class over the item, on the field the item lists
// for it (TKxItem::InspectorGroups). A class the item does not list raises std::bad_cast.
std::unique_ptr<TProp> CreateProp(TPropClass cls, TKxItem& item, QLineEdit* editor);

class TPropGroup {
public:
    explicit TPropGroup(QString caption)
        : Caption(std::move(caption)) {}

    TProp& AddProp(TKxItem& item, TPropClass cls, QLineEdit* editor);
    int PropCount() const { return static_cast<int>(Props.size()); }
    // nullptr outside 0..PropCount()-1.
    TProp* GetProp(int index) const;

    QString Caption;
    bool Expanded = true;
    std::vector<std::unique_ptr<TProp>> Props;
};

// The groups the item lists, each with its properties, in display order.
std::vector<std::unique_ptr<TPropGroup>> BuildGroups(TKxItem& item, QLineEdit* editor);

// One line of text in a row of the inspector: left-aligned, vertically centred, cut with an
// ellipsis at the right.
void DrawRowText(QPainter& canvas, const QRect& rect, const QString& text);
