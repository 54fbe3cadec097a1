#pragma once
// A pool of shared cell styles (StyleList, NumberShowStyleList). Cells refer to entries by id;
// an id is stable for the entry's life, and 0 means "no entry". The pool order, which the files
// write, is kept apart from the ids, so moving an entry to the end touches no cell. Interning
// finds an equal entry through a hash of the compared fields, never by walking the pool.
#include "KXInvalidArg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <class T> class CKXStylePool {
public:
    // Entries in pool order.
    std::int32_t Count() const { return static_cast<std::int32_t>(live_); }
    const T& At(std::int32_t pos) const { return *slots_[IdAt(pos) - 1].style; }
    std::uint32_t IdAt(std::int32_t pos) const {
        const auto& order = Order();
        if (pos < 0 || static_cast<std::size_t>(pos) >= order.size())
            throw KXInvalidArg("style pool position " + std::to_string(pos) + " outside the pool");
        return order[static_cast<std::size_t>(pos)];
    }
    // -1 for 0 and for ids that name no entry.
    std::int32_t PositionOf(std::uint32_t id) const {
        if (!IsEntry(id))
            return -1;
        Order();
        return positions_[id - 1];
    }
    bool IsEntry(std::uint32_t id) const { return id != 0 && id <= slots_.size() && slots_[id - 1].style; }
    // The entry of an id, or null.
    const T* Find(std::uint32_t id) const { return IsEntry(id) ? slots_[id - 1].style.get() : nullptr; }
    // The entry of a live id (a cell's).
    const T& Get(std::uint32_t id) const { return *slots_[id - 1].style; }

    // Adds one reference to an equal entry (the first in pool order) or appends the style with
    // one reference. Returns the entry's id.
    std::uint32_t Intern(T style) {
        if (const std::uint32_t equal = FindEqual(style); equal != 0) {
            ++slots_[equal - 1].style->RefCount;
            return equal;
        }
        style.RefCount = 1;
        return Append(std::move(style));
    }

    // Changes the entry in place (its only reference is the caller's cell) and interns it again:
    // when another entry now equals it, the changed entry goes and that one gains the reference;
    // otherwise it moves to the end of the pool order. Returns the id the cell now refers to.
    template <class Change> std::uint32_t ChangeInPlace(std::uint32_t id, Change&& change) {
        Slot& slot = slots_[id - 1];
        Unindex(id);
        change(*slot.style);
        if (const std::uint32_t equal = FindEqual(*slot.style); equal != 0) {
            ++slots_[equal - 1].style->RefCount;
            Free(id);
            return equal;
        }
        slot.style->RefCount = 1;
        slot.order = nextOrder_++;
        Index(id);
        orderDirty_ = true;
        return id;
    }

    void AddRef(std::uint32_t id) { ++slots_[id - 1].style->RefCount; }
    // Entries whose count falls to 0 stay until the pool goes.
    void Release(std::uint32_t id) { --slots_[id - 1].style->RefCount; }

    // For readers: appends with count 0, even when an equal entry exists (files may hold such).
    std::uint32_t AppendLoaded(T style) {
        style.RefCount = 0;
        style.SaveIndex = Count();
        return Append(std::move(style));
    }
    // For writers and readers: the SaveIndex of the entry at a position.
    void SetSaveIndex(std::int32_t pos, std::int32_t index) {
        slots_[IdAt(pos) - 1].style->SaveIndex = index;
    }
    // For writers: each entry's SaveIndex becomes its position.
    void SetSaveIndexes() {
        const auto& order = Order();
        for (std::size_t i = 0; i < order.size(); ++i)
            slots_[order[i] - 1].style->SaveIndex = static_cast<std::int32_t>(i);
    }

private:
    struct Slot {
        std::unique_ptr<T> style; // null while the id is free
        std::uint64_t order = 0;  // rising along the pool order
        std::size_t hash = 0;
    };

    std::uint32_t FindEqual(const T& style) const {
        std::uint32_t best = 0;
        const auto [first, last] = byHash_.equal_range(style.Hash());
        for (auto it = first; it != last; ++it) {
            const Slot& s = slots_[it->second - 1];
            if (s.style->IsEqual(style) && (best == 0 || s.order < slots_[best - 1].order))
                best = it->second;
        }
        return best;
    }

    std::uint32_t Append(T style) {
        std::uint32_t id;
        if (!freeIds_.empty()) {
            id = freeIds_.back();
            freeIds_.pop_back();
        } else {
            slots_.emplace_back();
            id = static_cast<std::uint32_t>(slots_.size());
        }
        Slot& slot = slots_[id - 1];
        slot.style = std::make_unique<T>(std::move(style));
        slot.order = nextOrder_++;
        Index(id);
        ++live_;
        orderDirty_ = true;
        return id;
    }

    void Free(std::uint32_t id) {
        slots_[id - 1].style.reset();
        freeIds_.push_back(id);
        --live_;
        orderDirty_ = true;
    }

    void Index(std::uint32_t id) {
        Slot& slot = slots_[id - 1];
        slot.hash = slot.style->Hash();
        byHash_.emplace(slot.hash, id);
    }
    void Unindex(std::uint32_t id) {
        const auto [first, last] = byHash_.equal_range(slots_[id - 1].hash);
        for (auto it = first; it != last; ++it) {
            if (it->second == id) {
                byHash_.erase(it);
                return;
            }
        }
    }

    // The pool order, rebuilt on the first look after a change.
    const std::vector<std::uint32_t>& Order() const {
        if (orderDirty_) {
            order_.clear();
            for (std::size_t i = 0; i < slots_.size(); ++i)
                if (slots_[i].style)
                    order_.push_back(static_cast<std::uint32_t>(i + 1));
            std::sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
                return slots_[a - 1].order < slots_[b - 1].order;
            });
            positions_.assign(slots_.size(), -1);
            for (std::size_t i = 0; i < order_.size(); ++i)
                positions_[order_[i] - 1] = static_cast<std::int32_t>(i);
            orderDirty_ = false;
        }
        return order_;
    }

    std::vector<Slot> slots_; // slot id - 1
    std::vector<std::uint32_t> freeIds_;
    std::unordered_multimap<std::size_t, std::uint32_t> byHash_;
    std::size_t live_ = 0;
    std::uint64_t nextOrder_ = 1;
    mutable std::vector<std::uint32_t> order_;
    mutable std::vector<std::int32_t> positions_;
    mutable bool orderDirty_ = false;
};
