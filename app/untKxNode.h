#pragma once
// The template tree and the byte formats of the two library files: Templates.dat (one node
// record, the root, with its children recursively) and MyTemp.dat (one "alias=file id" line per
// alias). Bytes only: the files, their paths and the library's rules are in untTemplateLibrary.
#include "kx/ByteStream.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Node kinds as Templates.dat stores them. Other values are kept as read and written back; such a
// node is neither a group nor a template to any command.
enum TKxNodeKind : std::uint8_t { nkRoot = 0, nkGroup = 1, nkTemplate = 2 };

// Levels of nodes under the root that a tree may have: the reader refuses deeper files, and
// nothing may save a tree it would refuse.
inline constexpr int kMaxTreeDepth = 64;
// Bytes of the smallest node record (two empty strings, two bytes, a count): the reader's bound
// on a child count.
inline constexpr std::size_t kMinNodeRecordBytes = 14;

struct TTemplateTreeBytes;
TTemplateTreeBytes ParseTemplateTree(std::string_view bytes);

// One node of the template tree: the root, a group or a template. Texts are code page 936 bytes.
class TKxNode {
public:
    TKxNode() = default;
    TKxNode(const TKxNode&) = delete;
    TKxNode& operator=(const TKxNode&) = delete;

    QByteArray Name;
    std::uint8_t Kind = nkRoot;
    QByteArray FileId; // empty for the root and groups
    std::uint8_t IsCheque = 0;

    bool IsGroup() const { return Kind == nkGroup; }
    bool IsTemplate() const { return Kind == nkTemplate; }
    // Root or group: may hold new groups and templates.
    bool IsContainer() const { return Kind == nkRoot || Kind == nkGroup; }

    TKxNode* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TKxNode>>& Children() const { return children_; }
    // Root = 0.
    int Depth() const;
    // Levels below this node: 0 for a node without children.
    int Height() const;
    // This node is node or one of its ancestors.
    bool Contains(const TKxNode& node) const;
    // Its index among its parent's children; -1 for the root.
    int IndexInParent() const;

    // A new empty child appended as the last one.
    TKxNode& AddChild();
    // Appends a node taken from another place of a tree (TakeChild) as the last child.
    TKxNode& AddChild(std::unique_ptr<TKxNode> child);
    // The same at that index (clamped to 0..child count): a command puts back what it took.
    TKxNode& InsertChild(int index, std::unique_ptr<TKxNode> child);
    // Unlinks a child and hands it over; nothing when child is not one of this node's children.
    std::unique_ptr<TKxNode> TakeChild(const TKxNode& child);
    // Unlinks every child and hands them over in order.
    std::vector<std::unique_ptr<TKxNode>> TakeChildren();
    void ClearChildren() { children_.clear(); }
    // Name, Kind, FileId and IsCheque of other (the open template's copy).
    void AssignFields(const TKxNode& other);

    // Reads this node's record and then its children's. A damaged record (a string count beyond
    // the bytes left, a child count beyond (bytes left) / kMinNodeRecordBytes, more than
    // kMaxTreeDepth levels, a short read) raises kx::FormatError; what was read before it stays: a
    // node takes its fields, and a child joins its parent, once its own fields (name, kind, id,
    // flag, child count) were read whole. Bytes after the root's record are not read.
    void LoadFromStream(kx::ByteReader& in);
    // Writes this node's record and its children's.
    void SaveToStream(kx::ByteWriter& out) const;

private:
    friend TTemplateTreeBytes ParseTemplateTree(std::string_view bytes);
    // The node's own fields; answers its child count (0 for a negative one).
    std::int32_t ReadFields(kx::ByteReader& in);
    // count children, each joining once its fields are read; depth is this node's.
    void LoadChildren(kx::ByteReader& in, std::int32_t count, int depth);

    TKxNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TKxNode>> children_;
};

// The outcome of reading Templates.dat's bytes.
struct TTemplateTreeBytes {
    std::unique_ptr<TKxNode> Root; // never null: empty (kind 0) when not even its record was read
    bool Damaged = false;          // the bytes ended or broke a bound; Root holds what came before
    int NodesRead = 0;             // nodes whose fields were read whole, the root included
};
TTemplateTreeBytes ParseTemplateTree(std::string_view bytes);
QByteArray FormatTemplateTree(const TKxNode& root);

// Depth-first, children in order: the first template node whose file id equals fileId exactly.
const TKxNode* FindTemplateNode(const TKxNode& root, QByteArrayView fileId);
TKxNode* FindTemplateNode(TKxNode& root, QByteArrayView fileId);
// Every node of the tree in depth-first order, root first.
std::vector<const TKxNode*> TreeNodes(const TKxNode& root);

// Where a node is, by value: it outlives a re-read of the tree, which frees the nodes a pointer
// would name. A template with an id is found by its id wherever it is now; any other node by its
// path from the root: at each level which of the siblings of its kind and name it is.
struct TNodeKey {
    struct TStep {
        QByteArray Match; // kind and name (a template with an id: its id)
        int Ordinal = 0;  // among the siblings of that Match
    };
    std::uint8_t Kind = nkRoot;
    QByteArray Name;
    QByteArray FileId;
    std::vector<TStep> Path; // below the root, down to the node itself
};
TNodeKey KeyOf(const TKxNode& node);
// The node of the key in the tree of root; nullptr when it is not there.
TKxNode* FindNode(TKxNode& root, const TNodeKey& key);
// Makes tree hold what from holds (fields, and children in order), keeping the node objects that
// have a counterpart in from, matched as keys match them (a template by its id among its
// siblings, any other node by kind, name and order among its namesakes); nodes without one are
// freed and new ones made, so pointers to kept nodes stay good.
void SyncTree(TKxNode& tree, const TKxNode& from);

// One line of MyTemp.dat.
struct TMyTempLine {
    QByteArray Alias;
    QByteArray FileId;
    friend bool operator==(const TMyTempLine&, const TMyTempLine&) = default;
};
using TMyTempLines = std::vector<TMyTempLine>;

// Lines end in CR LF, LF or CR; empty lines are skipped; the alias is the text before the first
// "=", the file id the rest (a line without "=" is all alias and has no id).
TMyTempLines ParseMyTemp(std::string_view bytes);
// alias "=" id CR LF per line.
QByteArray FormatMyTemp(const TMyTempLines& lines);
