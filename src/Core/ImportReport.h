#pragma once

#include <QtGlobal>

#include <functional>

// How far an import has read its playlist file.
struct ImportProgress
{
    qint64 entriesRead = 0;
    qint64 bytesRead = 0;
    qint64 fileBytes = 0;

    friend bool operator==(const ImportProgress &, const ImportProgress &) = default;
};

// What an import kept and what it left out. The catalog keeps one entry per address, so an entry
// whose address came earlier in the file is not stored again; nor is an entry without a usable
// address (none at all, or not an http or https address with a host).
struct ImportCounts
{
    qint64 stored = 0;
    qint64 repeated = 0;
    qint64 withoutAddress = 0;

    friend bool operator==(const ImportCounts &, const ImportCounts &) = default;
};

// Who hears from a running import. Both are called on the store's own threads, never on the GUI
// thread, and must not call back into the store.
struct ImportObserver
{
    // Now and then while the file is read.
    std::function<void(const ImportProgress &)> progress;
    // Once, when the whole file has been read and stored, before the commit (which may still fail).
    std::function<void(const ImportCounts &)> counted;
};
