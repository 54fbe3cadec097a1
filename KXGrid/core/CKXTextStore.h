#pragma once
// The cell texts of one sheet. A cell holds a 32-bit handle (0 = empty text). Each stored text
// has a 16-byte entry that holds texts of up to 12 bytes itself; longer texts live in shared
// chunks. Removed entries are reused, and the chunks are compacted once more than half of
// them is garbage, so replacing texts does not grow memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CKXTextStore {
public:
    CKXTextStore() = default;
    CKXTextStore(const CKXTextStore&) = delete;
    CKXTextStore& operator=(const CKXTextStore&) = delete;

    // The handle of a new copy of text; 0 for an empty text. Texts over 4 GiB - 2 throw.
    std::uint32_t Add(std::string_view text);
    // Forgets a handle from Add (0 is ignored).
    void Remove(std::uint32_t handle);
    // Valid until the next Add or Remove.
    std::string_view Get(std::uint32_t handle) const;
    // Number of stored texts.
    std::size_t Count() const { return count_; }
    // Bytes held by entries and chunks (for tests and benchmarks).
    std::size_t MemoryBytes() const;

private:
    struct Entry {
        std::uint32_t length; // kFree for an entry on the free list
        char bytes[12];       // the text, or chunk (4 bytes) and offset (4 bytes) of a longer one
    };
    static_assert(sizeof(Entry) == 16);
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
    };
    static constexpr std::uint32_t kFree = 0xFFFFFFFF;
    static constexpr std::size_t kInline = sizeof(Entry::bytes);
    static constexpr unsigned kBlockBits = 16; // entries are kept in blocks of 65536 (1 MiB)
    static constexpr std::uint32_t kChunkSize = 1u << 20;

    Entry& At(std::uint32_t handle) const;
    // Where a text of this length goes: a chunk with room, or a new one.
    std::pair<std::uint32_t, std::uint32_t> Place(std::uint32_t length);
    void CompactIfSparse();

    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::uint32_t used_ = 0;     // entries handed out so far (the highest handle)
    std::uint32_t freeHead_ = 0; // handle of the first free entry
    std::size_t count_ = 0;
    std::vector<Chunk> chunks_;
    std::size_t chunkBytes_ = 0; // capacity of all chunks
    std::size_t liveBytes_ = 0;  // bytes of the long texts stored in them
};
