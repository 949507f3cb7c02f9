#pragma once

#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QToolButton;

// The category filter of the catalog screen: a capsule with a magnifying glass, the text field
// ("categoryFilter") and, only while there is text, the clear button ("clearCategoryFilter").
// Return drops the focus; the clear button empties the text and leaves the focus where it was.
class CatalogFilterField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 44;
    static constexpr int kLeadingInset = 14;
    static constexpr int kSymbolSize = 18;
    static constexpr int kSpacing = 10;

    explicit CatalogFilterField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    // 14 while the field is empty, 0 while the clear button takes the trailing edge.
    int trailingInset() const;

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void updateTrailingEdge();

    QHBoxLayout *m_layout = nullptr;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_clear = nullptr;
};
