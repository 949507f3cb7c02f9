#include "Look/TextBinding.h"

TextBinding::TextBinding(QObject *parent) : QObject(parent) { }

TextBinding::TextBinding(QString text, QObject *parent) : QObject(parent), m_text(std::move(text)) { }

void TextBinding::setText(const QString &text)
{
    // Compared as exact code units: the draft is passed on untrimmed, so spaces are a change.
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}
