#pragma once

#include <cstddef>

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
