#pragma once

#include "Core/ImportReport.h"
#include "Library/LibraryProgress.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class LibraryModel;
class QLabel;
class QProgressBar;
class QPushButton;

// The strip pinned to the bottom of the window, below every screen: while the catalog works, its
// step, how far it has come (bytes received of the announced length, then entries read and the
// share of the file read) and a button that cancels a download or an import; after an import, one
// line on what was stored and what was left out, for about ten seconds or until the user's next key
// or click, its closing or other work; after a cancellation, for a few seconds, that the catalog is
// as it was. Each line is announced to assistive technology as it appears. It sits outside every
// scrolling page, so showing it never moves what is under the pointer.
class LibraryActivityBar : public QWidget
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds summaryShownFor{10'000};
        std::chrono::milliseconds cancelledShownFor{5'000};
    };

    explicit LibraryActivityBar(LibraryModel &library, QWidget *parent = nullptr);
    ~LibraryActivityBar() override;

    void setTimingForTesting(const Timing &timing) { m_timing = timing; }

    // Beside the bar: "<received> di <announced>" (or what came so far when nothing was announced)
    // while downloading, "Voci lette: <n>" while importing; empty when there is nothing to tell.
    static QString progressDetail(const LibraryProgress &progress);
    // One line: the entries stored, and those left out for a repeated address or for want of one.
    static QString summaryText(const ImportCounts &counts);
    // A determinate bar when the total is known, a busy one otherwise.
    static void showProgress(QProgressBar *bar, const LibraryProgress &progress);
    // A progress bar and a cancel button in the look of the bar, for the bar and the start-up panel alike.
    static QProgressBar *makeProgressBar(const char *objectName, QWidget *parent);
    static QPushButton *makeCancelButton(const char *objectName, QWidget *parent);
    // The work under way, as the bar and the start-up panel both show it.
    static void showWork(const LibraryModel &library, QLabel *activity, QProgressBar *bar, QLabel *detail,
                         QPushButton *cancel);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void retranslate();
    void noticeChanged(const std::optional<QString> &notice);
    void closeSummary();
    void watchNextAction(bool watch);

    LibraryModel &m_library;
    Timing m_timing;
    bool m_summaryClosed = false;
    bool m_summaryShown = false;
    bool m_watchingNextAction = false;
    QTimer m_summaryTimer;
    QTimer m_cancelledTimer;
    QWidget *m_cancelled = nullptr;
    QLabel *m_cancelledText = nullptr;
    QWidget *m_work = nullptr;
    QLabel *m_activity = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_summary = nullptr;
    QLabel *m_summaryText = nullptr;
    QPushButton *m_closeSummary = nullptr;
};
