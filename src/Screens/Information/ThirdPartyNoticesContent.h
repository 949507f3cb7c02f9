#pragma once

#include <QFutureWatcher>
#include <QStringList>
#include <QWidget>

#include <optional>

class NoticesTextView;
class QLabel;
class QProgressBar;
class QThreadPool;
class QToolButton;

// The third-party notices, a page at a time. Created when its disclosure opens; once shown it reads
// and pages the notices file off the GUI thread. A load still running when the content is hidden or
// destroyed is dropped: its result never reaches the screen. GUI thread only.
class ThirdPartyNoticesContent : public QWidget
{
    Q_OBJECT

public:
    explicit ThirdPartyNoticesContent(QWidget *parent = nullptr);
    ~ThirdPartyNoticesContent() override;

    // Absent while loading. A missing or unreadable file gives one page saying so.
    std::optional<QStringList> pages() const;
    int pageIndex() const { return m_pageIndex; }
    bool isLoading() const { return m_loader != nullptr; }

    // Where the notices are read and paged; tests wait on it for loads they left running.
    static QThreadPool &loaderPool();

Q_SIGNALS:
    void pagesChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    using LoadResult = std::optional<QStringList>;

    void startLoading();
    void cancelLoading();
    void applyLoaded(const LoadResult &result);
    void setPageIndex(int index);
    int pageCount() const;
    QString pageText(int index) const;
    void render();

    QProgressBar *m_progress = nullptr;
    QWidget *m_pagerPanel = nullptr;
    QToolButton *m_previous = nullptr;
    QLabel *m_counter = nullptr;
    QToolButton *m_next = nullptr;
    NoticesTextView *m_textView = nullptr;

    QFutureWatcher<LoadResult> *m_loader = nullptr;
    std::optional<QStringList> m_pages;
    // The file could not be read: the one page shows the unavailable text, in the current language.
    bool m_unavailable = false;
    int m_pageIndex = 0;
};
