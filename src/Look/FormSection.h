#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// One section of a form, as the settings and privacy pages draw them: a header in small secondary
// text, a rounded card of rows parted by thin lines, and a footer below the card. A header or footer
// without text takes no room.
class FormSection : public QWidget
{
    Q_OBJECT

public:
    explicit FormSection(QWidget *parent = nullptr);

    QLabel *header() const { return m_header; }
    QLabel *footer() const { return m_footer; }
    void setHeader(const QString &text);
    void setFooter(const QString &text);

    void addRow(QWidget *row);
    // Shows or hides a row and the line above it together.
    void setRowVisible(QWidget *row, bool visible);

    // A plain-text, wrapping label in a font and colour, for the rows of a form.
    static QLabel *makeLabel(const QFont &font, const QColor &colour, QWidget *parent);
    static void setTextColour(QWidget *widget, const QColor &colour);

private:
    QLabel *m_header = nullptr;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_footer = nullptr;
};
