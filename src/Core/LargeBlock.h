#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

// A large buffer of its own mapping, backed by huge pages where the system offers them. The
// catalog's large buffers (an import's runs, the search keys) are filled once from front to back;
// memory is first touched one page at a time, which costs far more per small page than per huge
// one, and a mapping of its own goes back to the system whole when it is freed.
class LargeBlock
{
public:
    static constexpr size_t kHugePage = size_t(2) << 20;

    LargeBlock() = default;
    // At least `bytes`, rounded up to whole huge pages. Throws std::bad_alloc when there is no room.
    explicit LargeBlock(size_t bytes);
    ~LargeBlock();

    LargeBlock(LargeBlock &&other) noexcept;
    LargeBlock &operator=(LargeBlock &&other) noexcept;
    LargeBlock(const LargeBlock &) = delete;
    LargeBlock &operator=(const LargeBlock &) = delete;

    char *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    char *m_data = nullptr;
    size_t m_size = 0;
};

// A growing array of plain values in a LargeBlock: for the catalog's per-row numbers, which are
// many, written once and then only read.
template<typename T> class LargeArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    LargeArray() = default;
    LargeArray(size_t count, T value)
    {
        reserve(count);
        std::fill_n(data(), count, value);
        m_size = count;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T *data() const { return reinterpret_cast<T *>(m_block.data()); }
    T &operator[](size_t index) const { return data()[index]; }
    T *begin() const { return data(); }
    T *end() const { return data() + m_size; }
    T &back() const { return data()[m_size - 1]; }

    void reserve(size_t count)
    {
        if (count <= capacity())
            return;
        LargeBlock grown(count * sizeof(T));
        if (m_size > 0)
            std::memcpy(grown.data(), m_block.data(), m_size * sizeof(T));
        m_block = std::move(grown);
    }
    void push_back(T value)
    {
        if (m_size == capacity())
            reserve(std::max<size_t>(2 * capacity(), LargeBlock::kHugePage / sizeof(T)));
        data()[m_size++] = value;
    }
    // Keeps the first `count` values.
    void truncate(size_t count) { m_size = std::min(m_size, count); }
    // Gives the memory back.
    void clear()
    {
        m_block = LargeBlock();
        m_size = 0;
    }

private:
    size_t capacity() const { return m_block.size() / sizeof(T); }

    LargeBlock m_block;
    size_t m_size = 0;
};
