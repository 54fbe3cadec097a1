#pragma once
#include <cstdint>

// Base of the pooled cell styles. The pool keeps RefCount (the cells that use the entry) and
// SaveIndex (its position at the last save or load); a style outside a pool has both 0.
class CKXStyle {
public:
    virtual ~CKXStyle() = default;
    // Sets the defaults.
    virtual void Init() {}

    std::int32_t RefCount = 0;
    std::int32_t SaveIndex = 0;

protected:
    CKXStyle() = default;
    CKXStyle(const CKXStyle&) = default;
    CKXStyle& operator=(const CKXStyle&) = default;
};
