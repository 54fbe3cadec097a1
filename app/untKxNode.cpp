/*
 * Implements the template tree's node operations, the Templates.dat record format, lookups by file
 * id or by value key, tree synchronisation and the MyTemp.dat line format. Reading runs ReadFields
 * and then LoadChildren recursively, and each child is attached only after its own fields were
 * read, so a kx::FormatError leaves a partial but consistent tree. ParseTemplateTree catches that
 * error and reports Damaged and a node count. KeyOf, FindNode and SyncTree all compare siblings
 * through MatchOf, so a key made on one tree finds the same node in a re-read one, and SyncTree
 * keeps the same node objects that a key would find.
 */
#include "untKxNode.h"

#include "untUtility.h"

#include "kx/Lines.h"
#include "kx/QtBytes.h"

#include <QHash>

#include <algorithm>
#include <deque>

// Follows parent links up to the root, one step per level, so the root gives 0 and a template
// inside a group under the root gives 2.
int TKxNode::Depth() const {
    int depth = 0;
    for (const TKxNode* p = parent_; p; p = p->parent_)
        ++depth;
    return depth;
}

// Recursive: one more than the tallest child. A root holding a group that holds one template gives
// 2.
int TKxNode::Height() const {
    int height = 0;
    for (const auto& child : children_)
        height = std::max(height, child->Height() + 1);
    return height;
}

// Walks up from node through its ancestors, so this is also true when node is this node itself.
bool TKxNode::Contains(const TKxNode& node) const {
    for (const TKxNode* p = &node; p; p = p->parent_)
        if (p == this)
            return true;
    return false;
}

// Linear search of the parent's children by address; -1 also for a parent whose list does not hold
// this node.
int TKxNode::IndexInParent() const {
    if (!parent_)
        return -1;
    const auto& siblings = parent_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

TKxNode& TKxNode::AddChild() {
    return AddChild(std::make_unique<TKxNode>());
}

TKxNode& TKxNode::AddChild(std::unique_ptr<TKxNode> child) {
    return InsertChild(static_cast<int>(children_.size()), std::move(child));
}

// The index is clamped, so -3 inserts first and 99 among 2 children appends. parent_ is set before
// the vector takes ownership, and the reference returned is to the node now owned by children_.
TKxNode& TKxNode::InsertChild(int index, std::unique_ptr<TKxNode> child) {
    const auto at = static_cast<std::ptrdiff_t>(std::clamp(index, 0, static_cast<int>(children_.size())));
    child->parent_ = this;
    return **children_.insert(children_.begin() + at, std::move(child));
}

// Matches by address; when child is not found the tree is left unchanged. The taken node's parent_
// is cleared, so Depth, Contains and IndexInParent treat it as a root of its own.
std::unique_ptr<TKxNode> TKxNode::TakeChild(const TKxNode& child) {
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [&child](const std::unique_ptr<TKxNode>& c) { return c.get() == &child; });
    if (it == children_.end())
        return nullptr;
    std::unique_ptr<TKxNode> taken = std::move(*it);
    children_.erase(it);
    taken->parent_ = nullptr;
    return taken;
}

std::vector<std::unique_ptr<TKxNode>> TKxNode::TakeChildren() {
    std::vector<std::unique_ptr<TKxNode>> taken = std::move(children_);
    // A moved-from vector is valid but unspecified, so it is cleared to leave this node with no
    // children for certain.
    children_.clear();
    for (const auto& child : taken)
        child->parent_ = nullptr;
    return taken;
}

void TKxNode::AssignFields(const TKxNode& other) {
    Name = other.Name;
    Kind = other.Kind;
    FileId = other.FileId;
    IsCheque = other.IsCheque;
}

void TKxNode::LoadFromStream(kx::ByteReader& in) {
    const std::int32_t count = ReadFields(in);
    // The node's current depth is passed on, so a subtree read under a deep node counts its levels
    // from where it sits against kMaxTreeDepth.
    LoadChildren(in, count, Depth());
}

std::int32_t TKxNode::ReadFields(kx::ByteReader& in) {
    // Every field is read into a local first: a short read throws before anything is assigned, so
    // the node keeps all its old fields or takes all the new ones.
    QByteArray name = ReadLenString(in);
    const std::uint8_t kind = in.u8();
    QByteArray fileId = ReadLenString(in);
    const std::uint8_t isCheque = in.u8();
    const std::int32_t count = in.i32();
    Name = std::move(name);
    Kind = kind;
    FileId = std::move(fileId);
    IsCheque = isCheque;
    // A negative count is no children, as a negative string count is an empty string.
    return std::max<std::int32_t>(count, 0);
}

void TKxNode::LoadChildren(kx::ByteReader& in, std::int32_t count, int depth) {
    // Each child needs at least kMinNodeRecordBytes, so with 100 bytes left at most 7 children are
    // allowed. A larger count is refused before the loop starts.
    if (static_cast<std::size_t>(count) > in.remaining() / kMinNodeRecordBytes)
        throw kx::FormatError("child count larger than the bytes left");
    for (std::int32_t i = 0; i < count; ++i) {
        // depth + 1 is the child's level. The check sits inside the loop, so a node at level 64
        // with a count of 0 is accepted and only an actual child at level 65 is refused.
        if (depth + 1 > kMaxTreeDepth)
            throw kx::FormatError("template tree nested too deep");
        auto child = std::make_unique<TKxNode>();
        const std::int32_t grandchildren = child->ReadFields(in);
        // The child joins before its own children are read, so a damaged grandchild keeps it.
        AddChild(std::move(child)).LoadChildren(in, grandchildren, depth + 1);
    }
}

void TKxNode::SaveToStream(kx::ByteWriter& out) const {
    // Writes the same layout ReadFields reads: name, kind byte, id, flag byte, child count, then
    // each child's record in order. Nothing here checks kMaxTreeDepth.
    WriteLenString(out, Name);
    out.u8(Kind);
    WriteLenString(out, FileId);
    out.u8(IsCheque);
    out.i32(static_cast<std::int32_t>(children_.size()));
    for (const auto& child : children_)
        child->SaveToStream(out);
}

namespace {

// Counts this node and every descendant.
int CountNodes(const TKxNode& node) {
    int n = 1;
    for (const auto& child : node.Children())
        n += CountNodes(*child);
    return n;
}

// One template serves both the const and the mutable overloads. The search is pre-order, so a node
// is checked before its children and the first match wins.
template <class Node> Node* FindTemplate(Node& node, QByteArrayView fileId) {
    if (node.IsTemplate() && node.FileId == fileId)
        return &node;
    for (const auto& child : node.Children())
        if (Node* found = FindTemplate<Node>(*child, fileId))
            return found;
    return nullptr;
}

void CollectNodes(const TKxNode& node, std::vector<const TKxNode*>& out) {
    out.push_back(&node);
    for (const auto& child : node.Children())
        CollectNodes(*child, out);
}

} // namespace

TTemplateTreeBytes ParseTemplateTree(std::string_view bytes) {
    TTemplateTreeBytes result;
    // Root is allocated before any read, so it is never null even when the first byte is missing.
    result.Root = std::make_unique<TKxNode>();
    kx::ByteReader in(bytes);
    bool rootRead = false;
    try {
        const std::int32_t count = result.Root->ReadFields(in);
        // rootRead tells a failure inside the root's own fields (NodesRead 0, root left empty)
        // from a later one. After a later failure CountNodes counts exactly the nodes that joined,
        // each of which was read whole.
        rootRead = true;
        result.Root->LoadChildren(in, count, 0);
    } catch (const kx::FormatError&) {
        result.Damaged = true;
    }
    result.NodesRead = rootRead ? CountNodes(*result.Root) : 0;
    return result;
}

QByteArray FormatTemplateTree(const TKxNode& root) {
    kx::ByteWriter out;
    root.SaveToStream(out);
    return kx::ToQByteArray(out.data());
}

const TKxNode* FindTemplateNode(const TKxNode& root, QByteArrayView fileId) {
    return FindTemplate<const TKxNode>(root, fileId);
}

TKxNode* FindTemplateNode(TKxNode& root, QByteArrayView fileId) {
    return FindTemplate<TKxNode>(root, fileId);
}

std::vector<const TKxNode*> TreeNodes(const TKxNode& root) {
    std::vector<const TKxNode*> nodes;
    CollectNodes(root, nodes);
    return nodes;
}

namespace {

bool FoundById(const TKxNode& node) {
    // A template without an id is matched like a group or the root, by kind and name.
    return node.IsTemplate() && !node.FileId.isEmpty();
}

// What tells a node from its siblings, as a key's step and the tree sync match it.
QByteArray MatchOf(const TKxNode& node) {
    // A template with id "A1" gives "TA1". Any other node gives its kind byte followed by its
    // name, so a group named X gives byte 1 then X.
    if (FoundById(node))
        return 'T' + node.FileId;
    return QByteArray(1, static_cast<char>(node.Kind)) + node.Name;
}

} // namespace

TNodeKey KeyOf(const TKxNode& node) {
    TNodeKey key;
    key.Kind = node.Kind;
    key.Name = node.Name;
    key.FileId = node.FileId;
    // Builds the path from the node upwards, inserting each step at the front. The ordinal counts
    // the earlier siblings with the same match: the third group named X under its parent gives
    // ordinal 2. The root's key has an empty Path.
    for (const TKxNode* n = &node; n->Parent(); n = n->Parent()) {
        const QByteArray match = MatchOf(*n);
        int ordinal = 0;
        for (const auto& sibling : n->Parent()->Children()) {
            if (sibling.get() == n)
                break;
            if (MatchOf(*sibling) == match)
                ++ordinal;
        }
        key.Path.insert(key.Path.begin(), {match, ordinal});
    }
    return key;
}

TKxNode* FindNode(TKxNode& root, const TNodeKey& key) {
    // A template with an id is looked up by id wherever it is now, and its path is ignored.
    if (key.Kind == nkTemplate && !key.FileId.isEmpty())
        return FindTemplateNode(root, key.FileId);
    TKxNode* node = &root;
    for (const TNodeKey::TStep& step : key.Path) {
        TKxNode* next = nullptr;
        int seen = 0;
        for (const auto& child : node->Children()) {
            // seen advances only on siblings with the step's match, so Ordinal counts among
            // namesakes, as KeyOf counted them.
            if (MatchOf(*child) == step.Match && seen++ == step.Ordinal) {
                next = child.get();
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

void SyncTree(TKxNode& tree, const TKxNode& from) {
    tree.AssignFields(from);
    // The old children are taken out first, and each match gets a queue of their positions in
    // order. Each child of from takes the first unused old node with its match, or a new one, and
    // the recursion then syncs it. Old [A, B, A] against from [A, A] reuses old[0] and old[2], and
    // B is freed at return.
    std::vector<std::unique_ptr<TKxNode>> old = tree.TakeChildren();
    QHash<QByteArray, std::deque<std::size_t>> byMatch;
    for (std::size_t i = 0; i < old.size(); ++i)
        byMatch[MatchOf(*old[i])].push_back(i);
    for (const auto& child : from.Children()) {
        std::unique_ptr<TKxNode> node;
        const auto it = byMatch.find(MatchOf(*child));
        if (it != byMatch.end() && !it->empty()) {
            node = std::move(old[it->front()]);
            it->pop_front();
        } else {
            node = std::make_unique<TKxNode>();
        }
        SyncTree(tree.AddChild(std::move(node)), *child);
    }
    // What is left of old has no counterpart and is freed here.
}

TMyTempLines ParseMyTemp(std::string_view bytes) {
    TMyTempLines lines;
    for (std::string_view line : kx::SplitLines(bytes)) {
        if (line.empty())
            continue;
        // Only the first "=" splits, so "a=b=c" gives alias "a" and id "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            lines.push_back({kx::ToQByteArray(line), {}});
        else
            lines.push_back({kx::ToQByteArray(line.substr(0, eq)), kx::ToQByteArray(line.substr(eq + 1))});
    }
    return lines;
}

// Every line gets "=", even one whose id is empty. ParseMyTemp reads "alias=" back as the same
// alias with an empty id, so a parse and format round trip keeps the lines.
QByteArray FormatMyTemp(const TMyTempLines& lines) {
    QByteArray out;
    for (const TMyTempLine& line : lines) {
        out += line.Alias;
        out += '=';
        out += line.FileId;
        out += "\r\n";
    }
    return out;
}
