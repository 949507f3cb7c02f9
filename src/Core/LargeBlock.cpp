#include "Core/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

LargeBlock::LargeBlock(size_t bytes)
{
    const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // A huge page must start on its own boundary: map one more, then give back what sticks out.
    const size_t mapped = size + kHugePage;
    void *start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    const auto first = reinterpret_cast<uintptr_t>(start);
    const uintptr_t aligned = (first + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > first)
        munmap(start, aligned - first);
    if (const uintptr_t end = first + mapped; end > aligned + size)
        munmap(reinterpret_cast<void *>(aligned + size), end - (aligned + size));
    m_data = reinterpret_cast<char *>(aligned);
    m_size = size;
    // Only advice: without huge pages the block works the same, page by page.
    madvise(m_data, m_size, MADV_HUGEPAGE);
}

LargeBlock::~LargeBlock()
{
    if (m_data)
        munmap(m_data, m_size);
}

LargeBlock::LargeBlock(LargeBlock &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

LargeBlock &LargeBlock::operator=(LargeBlock &&other) noexcept
{
    if (this != &other) {
        if (m_data)
            munmap(m_data, m_size);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}
