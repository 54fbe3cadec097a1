#pragma once
#include "CXmlNode.h"

#include <cstdint>
#include <vector>

// A snapshot of element handles, or a null list (GetLength -1).
class CXmlNodeList {
public:
    CXmlNodeList() = default;
    explicit CXmlNodeList(std::vector<CXmlNode> items)
        : items_(std::move(items))
        , null_(false) {}

    std::int32_t GetLength() const { return null_ ? -1 : static_cast<std::int32_t>(items_.size()); }
    // Throws std::out_of_range for an index outside the list.
    const CXmlNode& GetItem(std::int32_t index) const;
    const std::vector<CXmlNode>& Items() const { return items_; }

private:
    std::vector<CXmlNode> items_;
    bool null_ = true;
};
