#pragma once

#include <QtGlobal>

// How far the running download or import has come, as the screens show it.
struct LibraryProgress
{
    enum class Step { none, download, import };

    Step step = Step::none;
    // Bytes of the body received while downloading; bytes of the file read while importing.
    qint64 completed = 0;
    // The length the server announced, or the file's size; 0 when it cannot be known.
    qint64 total = 0;
    // Entries read so far, while importing.
    qint64 entries = 0;

    friend bool operator==(const LibraryProgress &, const LibraryProgress &) = default;
};
