#include "Screens/CategoryAndSearch/SearchField.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/ChannelResults/ChannelResultsList.h"
#include "Screens/ChannelResults/ChannelResultsView.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int kHeight = 36;

// The capsule of the catalog's filter, drawn under the text: it stands out from the bar it sits
// in, and rings in the tint while it has the keyboard.
class CapsuleField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF capsule = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
            const qreal radius = capsule.height() / 2;
            painter.setPen(hasFocus() ? QPen(Theme::mint(), 1.5) : QPen(Qt::NoPen));
            painter.setBrush(Theme::fieldFill());
            painter.drawRoundedRect(capsule, radius, radius);
        }
        QLineEdit::paintEvent(event);
    }
};

// Qt's line edit makes a button of every action, its own clear button included, and names a
// button after its action's text: without one, a screen reader meets two nameless buttons.
class SearchFieldButtonTexts : public QObject
{
public:
    SearchFieldButtonTexts(QLineEdit *field, QAction *magnifier)
        : QObject(field), m_field(field), m_magnifier(magnifier)
    {
        field->installEventFilter(this);
        retranslate();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && event->type() == QEvent::LanguageChange)
            retranslate();
        return false;
    }

private:
    void retranslate()
    {
        m_magnifier->setText(L10n::tr(QStringLiteral("Cerca")));
        // The name Qt gives its clear action; a later Qt that renames it leaves the button as Qt made it.
        if (auto *clear = m_field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
            clear->setText(L10n::tr(QStringLiteral("Cancella ricerca")));
    }

    QLineEdit *m_field;
    QAction *m_magnifier;
};

class DownIntoResults : public QObject
{
public:
    DownIntoResults(QLineEdit *field, std::function<ChannelResultsView *()> results)
        : QObject(field), m_results(std::move(results))
    {
        field->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Down || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        ChannelResultsView *results = m_results();
        // Nothing found and nothing on its way: the keyboard stays where the user can type again.
        if (!results || !results->isVisible() || (results->channels().isEmpty() && !results->isLoading()))
            return false;
        results->list()->focusFirstRow();
        return true;
    }

private:
    std::function<ChannelResultsView *()> m_results;
};

} // namespace

void enterResultsOnDown(QLineEdit *field, std::function<ChannelResultsView *()> results)
{
    new DownIntoResults(field, std::move(results));
}

QLineEdit *makeSearchField(const QString &objectName, QWidget *parent)
{
    auto *field = new CapsuleField(parent);
    field->setObjectName(objectName);
    field->setClearButtonEnabled(true);
    field->setMinimumHeight(kHeight);
    field->setFrame(false);
    field->setTextMargins(kHeight / 4, 0, kHeight / 4, 0);
    Theme::useFieldColours(field);
    QAction *magnifier = field->addAction(Symbols::icon(QStringLiteral("magnifyingglass"), Theme::secondaryText()),
                                          QLineEdit::LeadingPosition);
    // The magnifying glass belongs to the field: pressing it goes into the field rather than doing nothing.
    QObject::connect(magnifier, &QAction::triggered, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    new SearchFieldButtonTexts(field, magnifier);
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return field;
}
