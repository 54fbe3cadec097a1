/*
 * Stores cell texts behind 32-bit handles, with 0 standing for the empty text. Entries live in
 * fixed-size blocks indexed by handle - 1; a text of up to kInline bytes sits in the entry itself,
 * and a longer one sits in a chunk, with the chunk index and offset kept in the entry's bytes.
 * Removed entries get length kFree and are linked into a free list through their bytes, which Add
 * reuses before issuing new handles. Removing long texts leaves garbage in the chunks, which
 * CompactIfSparse reclaims by copying the live texts into new chunks.
 */
#include "CKXTextStore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <tuple>

// Splits handle - 1 into a block number (high bits) and a slot (low kBlockBits bits); the handle
// must be nonzero and already issued.
CKXTextStore::Entry& CKXTextStore::At(std::uint32_t handle) const {
    const std::uint32_t index = handle - 1;
    return blocks_[index >> kBlockBits][index & ((1u << kBlockBits) - 1)];
}

std::uint32_t CKXTextStore::Add(std::string_view text) {
    if (text.empty())
        return 0;
    // kFree is the length that marks a freed entry, so no text may be that long or longer.
    if (text.size() >= kFree)
        throw std::length_error("cell text longer than 4 GiB");
    const auto length = static_cast<std::uint32_t>(text.size());
    // Everything that can throw comes before the first change.
    if (freeHead_ == 0) {
        if (used_ == kFree - 1)
            throw std::length_error("too many cell texts");
        // A block is added only when the next new handle, used_ + 1, lies past the last block,
        // which is when used_ shifted by kBlockBits equals the block count.
        if ((used_ >> kBlockBits) == blocks_.size())
            blocks_.push_back(std::make_unique<Entry[]>(std::size_t(1) << kBlockBits));
    }
    std::uint32_t chunk = 0, offset = 0;
    // liveBytes_ counts only chunk texts, since inline texts take no chunk space.
    if (length > kInline) {
        std::tie(chunk, offset) = Place(length);
        std::memcpy(chunks_[chunk].data.get() + offset, text.data(), length);
        chunks_[chunk].used = offset + length;
        liveBytes_ += length;
    }
    // The most recently freed handle is reused first; its bytes hold the next free handle, which
    // becomes the head.
    std::uint32_t handle = freeHead_;
    if (handle != 0)
        std::memcpy(&freeHead_, At(handle).bytes, sizeof freeHead_);
    else
        handle = ++used_;
    Entry& e = At(handle);
    e.length = length;
    if (length <= kInline) {
        std::memcpy(e.bytes, text.data(), length);
    } else {
        // Chunk index first, then offset, four bytes each, as Get and CompactIfSparse read them
        // back.
        std::memcpy(e.bytes, &chunk, 4);
        std::memcpy(e.bytes + 4, &offset, 4);
    }
    ++count_;
    return handle;
}

void CKXTextStore::Remove(std::uint32_t handle) {
    if (handle == 0)
        return;
    Entry& e = At(handle);
    const bool inChunk = e.length > kInline;
    if (inChunk)
        liveBytes_ -= e.length;
    // The kFree length makes longText in CompactIfSparse skip this entry.
    e.length = kFree;
    std::memcpy(e.bytes, &freeHead_, sizeof freeHead_);
    freeHead_ = handle;
    --count_;
    // Only removing a chunk text adds garbage, so only then can compaction be due.
    if (inChunk)
        CompactIfSparse();
}

std::string_view CKXTextStore::Get(std::uint32_t handle) const {
    if (handle == 0)
        return {};
    const Entry& e = At(handle);
    // The view points into the store and holds only until the text is removed or, for a long text,
    // a compaction moves it.
    if (e.length <= kInline)
        return {e.bytes, e.length};
    std::uint32_t chunk, offset;
    std::memcpy(&chunk, e.bytes, 4);
    std::memcpy(&offset, e.bytes + 4, 4);
    return {chunks_[chunk].data.get() + offset, e.length};
}

std::size_t CKXTextStore::MemoryBytes() const {
    return blocks_.size() * (sizeof(Entry) << kBlockBits) + chunkBytes_;
}

// Fills only the last chunk; when it lacks room, a new chunk of kChunkSize, or of the text's
// length if longer, is started and the older chunks are never refilled.
std::pair<std::uint32_t, std::uint32_t> CKXTextStore::Place(std::uint32_t length) {
    if (!chunks_.empty()) {
        Chunk& last = chunks_.back();
        if (last.capacity - last.used >= length)
            return {static_cast<std::uint32_t>(chunks_.size() - 1), last.used};
    }
    Chunk chunk;
    chunk.capacity = std::max(length, kChunkSize);
    chunk.data = std::make_unique_for_overwrite<char[]>(chunk.capacity);
    chunks_.push_back(std::move(chunk));
    chunkBytes_ += chunks_.back().capacity;
    return {static_cast<std::uint32_t>(chunks_.size() - 1), 0};
}

// Amortised: a compaction copies the live bytes once, after at least as many became garbage.
// The new chunks are all allocated before any entry moves; without memory it keeps the old.
void CKXTextStore::CompactIfSparse() {
    // Small stores and mostly live chunks are left alone: this returns unless the capacity exceeds
    // twice the live bytes plus two chunk sizes.
    if (chunkBytes_ <= 2 * liveBytes_ + 2 * std::size_t(kChunkSize))
        return;
    auto longText = [this](std::uint32_t handle) -> Entry* {
        Entry& e = At(handle);
        return e.length != kFree && e.length > kInline ? &e : nullptr;
    };
    // Plans the new chunks with the rule the copy loop follows: walking handles in order, a text
    // opens a chunk when it exceeds the room left, and a text longer than kChunkSize gets a chunk
    // of exactly its length, leaving no room.
    std::vector<std::uint32_t> capacities;
    std::uint32_t room = 0;
    for (std::uint32_t handle = 1; handle <= used_; ++handle) {
        if (const Entry* e = longText(handle); e && e->length > room) {
            capacities.push_back(std::max(e->length, kChunkSize));
            room = capacities.back() - e->length;
        } else if (e) {
            room -= e->length;
        }
    }
    std::vector<Chunk> fresh;
    try {
        fresh.resize(capacities.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            fresh[i].capacity = capacities[i];
            fresh[i].data = std::make_unique_for_overwrite<char[]>(capacities[i]);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    std::uint32_t to = 0;
    for (std::uint32_t handle = 1; handle <= used_; ++handle) {
        Entry* e = longText(handle);
        if (!e)
            continue;
        // Mirrors the planning pass, so to never passes the last planned chunk.
        if (fresh[to].capacity - fresh[to].used < e->length)
            ++to;
        std::uint32_t chunk, offset;
        std::memcpy(&chunk, e->bytes, 4);
        std::memcpy(&offset, e->bytes + 4, 4);
        const std::uint32_t at = fresh[to].used;
        std::memcpy(fresh[to].data.get() + at, chunks_[chunk].data.get() + offset, e->length);
        fresh[to].used = at + e->length;
        std::memcpy(e->bytes, &to, 4);
        std::memcpy(e->bytes + 4, &at, 4);
    }
    // Assigning frees the old chunks, so earlier views of long texts no longer hold.
    chunks_ = std::move(fresh);
    chunkBytes_ = 0;
    for (const Chunk& c : chunks_)
        chunkBytes_ += c.capacity;
}
