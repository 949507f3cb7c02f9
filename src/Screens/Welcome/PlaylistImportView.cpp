/*
 * Builds the import panel from two blocks: a file block whose button opens a window-modal file
 * dialog, and an address block whose row holds the bound address input and a reveal toggle, with a
 * load button below. Style sheets and two painted helpers give the buttons and the row their look.
 * Both imports read the catalog's revision, start a request and hand it to a coroutine the panel
 * does not keep, which compares the revision once the request is done. Busy, store-problem and
 * draft changes all rerun one enabling pass. Every visible string is set in one retranslation
 * pass, run at construction, on a language change and on a reveal toggle.
 */
#include "Screens/Welcome/PlaylistImportView.h"

#include "Core/StoreRecovery.h"
#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/TextBinding.h"
#include "Look/Theme.h"
#include "Screens/Welcome/PlaylistImportRequest.h"
#include "Screens/Welcome/PlaylistURLInput.h"
#include "Screens/Welcome/PlaylistURLTextField.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace {

// Channels go out as 0 to 255 and the alpha as given, so mint at 0.15 becomes "rgba(r, g, b,
// 0.15)" with mint's own channels.
QString rgba(const QColor &colour, qreal alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

// The bordered button: the tint on a faint wash of itself. In both buttons the rounded :focus border
// is the focus ring; without "outline: none" the style adds its square focus frame inside it.
QString borderedStyle()
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                          " min-height: 44px; padding: 0 16px; outline: none; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:pressed { background: %4; }"
                          "QPushButton:focus { border: 1px solid %1; }"
                          "QPushButton:disabled { color: %5; background: %6; }")
        .arg(Theme::mint().name(), rgba(Theme::mint(), 0.15), rgba(Theme::mint(), 0.22), rgba(Theme::mint(), 0.3),
             rgba(Qt::white, 0.3), rgba(Qt::white, 0.06));
}

// The prominent button: filled with the tint, its text in the background colour.
QString prominentStyle()
{
    // The focus ring is drawn in the primary text colour, since a ring in the tint would vanish
    // against the tint fill; disabled, the tint gives way to a faint white wash.
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                          " min-height: 44px; padding: 0 16px; outline: none; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:pressed { background: %4; }"
                          "QPushButton:focus { border: 2px solid %5; }"
                          "QPushButton:disabled { color: %6; background: %7; }")
        .arg(Theme::background().name(), Theme::mint().name(), Theme::mint().lighter(110).name(),
             Theme::mint().darker(115).name(), Theme::primaryText().name(), rgba(Qt::white, 0.3), rgba(Qt::white, 0.1));
}

// Transparent so the toggle sits on the address row's well; the rounded mint border shows only
// with keyboard focus.
QString toggleStyle()
{
    return QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 6px; }"
                          "QToolButton:focus { border: 1px solid %1; }")
        .arg(Theme::mint().name());
}

// Plain text so that no translation is ever read as rich text.
QLabel *titleLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(Theme::font(Theme::TextStyle::Headline));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The secondary colour goes through the WindowText role, which a QLabel uses for its text; word
// wrap lets a long translation take more lines.
QLabel *hintLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(Theme::font(Theme::TextStyle::Subheadline));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Theme::secondaryText());
    label->setPalette(colours);
    return label;
}

// A full-width button whose symbol and title sit together in the middle, the symbol leading in
// either direction. Qt's own button lays an icon and a title out apart in right-to-left layouts.
class LabelButton : public QPushButton
{
public:
    explicit LabelButton(QWidget *parent) : QPushButton(parent) { }

protected:
    // Draws the frame with the title and icon removed, then places symbol, an 8-pixel gap and
    // title as one group centred in the rectangle inset 16 on each side, eliding the title to the
    // room left beside the symbol. With a 300-wide button, a 20-pixel symbol and a 100-wide title,
    // content is 268 wide and left = 16 + (268 − 20 − 8 − 100) / 2 = 86: symbol at 86, title at
    // 114. In right-to-left layouts visualRect mirrors both, to 194 and 86, so the symbol still
    // leads.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString title = option.text;
        const QIcon symbol = option.icon;
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, option);

        constexpr int kSpacing = 8;
        const QSize symbolSize = iconSize();
        const QRect content = rect().adjusted(16, 0, -16, 0);
        // Clamped at zero so a button narrower than the symbol and gap elides the title to nothing
        // instead of passing a negative width.
        const int available = std::max(0, content.width() - symbolSize.width() - kSpacing);
        const QString shown = fontMetrics().elidedText(title, Qt::ElideRight, available);
        const int titleWidth = fontMetrics().horizontalAdvance(shown);
        const int left = content.left() + (content.width() - symbolSize.width() - kSpacing - titleWidth) / 2;
        QRect symbolRect(QPoint(left, (height() - symbolSize.height()) / 2), symbolSize);
        QRect titleRect(left + symbolSize.width() + kSpacing, 0, titleWidth, height());
        symbolRect = QStyle::visualRect(layoutDirection(), rect(), symbolRect);
        titleRect = QStyle::visualRect(layoutDirection(), rect(), titleRect);
        // The disabled icon mode greys the symbol along with the title.
        symbol.paint(&painter, symbolRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        style()->drawItemText(&painter, titleRect, Qt::AlignCenter, palette(), isEnabled(), shown,
                              QPalette::ButtonText);
    }
};

// The address row: a rounded well in the background colour that rings in the tint while the
// field inside it has the keyboard.
class AddressRow : public QWidget
{
public:
    explicit AddressRow(QWidget *parent) : QWidget(parent) { }

    // The row watches the field's focus, not its own, since the keyboard goes to the field inside
    // it.
    void setField(QWidget *field)
    {
        m_field = field;
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only focus changes repaint; the event is passed on, so the field still receives it.
        if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath well;
        // Inset by half a pixel so the 1-pixel ring lies on pixel centres and is not clipped at
        // the edge.
        well.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(well, Theme::background());
        if (m_field && m_field->hasFocus()) {
            painter.setPen(QPen(Theme::mint(), 1));
            painter.drawPath(well);
        }
    }

private:
    // A QPointer, so a field deleted before the row simply stops ringing.
    QPointer<QWidget> m_field;
};

} // namespace

// An empty pick is a success with no URLs, which handleFileImport ignores. Only the first URL is
// checked, because only the first is imported; a remote URL, a missing path, a folder or an
// unreadable file is a failure.
PlaylistImportView::FileImportResult PlaylistImportView::fileImportResult(const QList<QUrl> &picked)
{
    if (picked.isEmpty())
        return FileImportResult::success({});
    const QUrl &first = picked.first();
    if (!first.isLocalFile())
        return FileImportResult::failure();
    const QFileInfo file(first.toLocalFile());
    if (!file.exists() || !file.isFile() || !file.isReadable())
        return FileImportResult::failure();
    return FileImportResult::success(picked);
}

// Order matters: the toggle must exist before retranslate sets its icon, and the input before
// updateControls enables it. The input starts from m_revealURL, false, so the address is concealed
// until the toggle is pressed.
PlaylistImportView::PlaylistImportView(LibraryModel &library, TextBinding &urlDraft, QWidget *parent)
    : QWidget(parent), m_library(library), m_urlDraft(&urlDraft)
{
    setObjectName(QStringLiteral("playlistImportView"));

    m_fileTitle = titleLabel(this);
    m_fileHint = hintLabel(this);
    m_importButton = new LabelButton(this);
    m_importButton->setObjectName(QStringLiteral("importPlaylistFile"));
    m_importButton->setIcon(Symbols::icon(QStringLiteral("doc.badge.plus"), Theme::mint()));
    m_importButton->setIconSize(QSize(20, 20));
    m_importButton->setFont(Theme::font(Theme::TextStyle::Body, QFont::DemiBold));
    m_importButton->setStyleSheet(borderedStyle());
    m_importButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_importButton->setCursor(Qt::PointingHandCursor);
    connect(m_importButton, &QPushButton::clicked, this, &PlaylistImportView::showImporter);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerColours = divider->palette();
    // White at alpha 38 of 255, about 15 percent.
    dividerColours.setColor(QPalette::Window, QColor(255, 255, 255, 38));
    divider->setPalette(dividerColours);

    m_addressTitle = titleLabel(this);
    m_addressHint = hintLabel(this);

    auto *row = new AddressRow(this);
    m_addressRow = row;
    m_input = new PlaylistURLInput(urlDraft, m_revealURL, row);
    // The row rings while the text field itself, not the input around it, has focus.
    row->setField(m_input->field());
    m_toggle = new QToolButton(row);
    m_toggle->setObjectName(QStringLiteral("togglePlaylistURLVisibility"));
    m_toggle->setMinimumSize(30, 36);
    m_toggle->setIconSize(QSize(22, 22));
    m_toggle->setStyleSheet(toggleStyle());
    m_toggle->setFocusPolicy(Qt::StrongFocus);
    m_toggle->setCursor(Qt::PointingHandCursor);
    // setURLRevealed tells the input and retranslates, which swaps the eye symbol and the toggle's
    // label.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setURLRevealed(!m_revealURL); });
    auto *rowLayout = new QHBoxLayout(row);
    // Around the 44-high input, the 5-pixel margins make the row about 54 high.
    rowLayout->setContentsMargins(12, 5, 12, 5);
    rowLayout->setSpacing(12);
    rowLayout->addWidget(m_input, 1, Qt::AlignVCenter);
    rowLayout->addWidget(m_toggle, 0, Qt::AlignVCenter);

    m_loadButton = new LabelButton(this);
    m_loadButton->setObjectName(QStringLiteral("loadPlaylistURL"));
    m_loadButton->setIcon(Symbols::icon(QStringLiteral("link"), Theme::background()));
    m_loadButton->setIconSize(QSize(20, 20));
    m_loadButton->setFont(Theme::font(Theme::TextStyle::Body, QFont::DemiBold));
    m_loadButton->setStyleSheet(prominentStyle());
    m_loadButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_loadButton->setCursor(Qt::PointingHandCursor);
    connect(m_loadButton, &QPushButton::clicked, this, &PlaylistImportView::loadFromURL);

    auto *fileBlock = new QVBoxLayout;
    fileBlock->setSpacing(10);
    fileBlock->addWidget(m_fileTitle);
    fileBlock->addWidget(m_fileHint);
    fileBlock->addWidget(m_importButton);

    auto *addressBlock = new QVBoxLayout;
    addressBlock->setSpacing(10);
    addressBlock->addWidget(m_addressTitle);
    addressBlock->addWidget(m_addressHint);
    addressBlock->addWidget(row);
    addressBlock->addWidget(m_loadButton);

    auto *panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 6, 0, 6);
    panel->setSpacing(20);
    panel->addLayout(fileBlock);
    panel->addWidget(divider);
    panel->addLayout(addressBlock);

    // Any of these three changes can flip an enabled state, so each reruns the same full pass.
    connect(&library, &LibraryModel::isBusyChanged, this, &PlaylistImportView::updateControls);
    connect(&library, &LibraryModel::storeProblemChanged, this, &PlaylistImportView::updateControls);
    connect(&urlDraft, &TextBinding::textChanged, this, &PlaylistImportView::updateControls);
    retranslate();
    updateControls();
}

// The revision is read before the request starts, so an import that lands while the question is
// open or the download runs counts as a success. The draft goes untrimmed; the view and the draft
// go as QPointers because the coroutine may resume after either is gone.
void PlaylistImportView::loadFromURL()
{
    const QString draft = m_urlDraft ? m_urlDraft->text() : QString();
    const qint64 revision = m_library.revision();
    clearDraftOnSuccess(PlaylistImportRequest::openAddress(&m_library, draft, QPointer<QWidget>(this)), &m_library,
                        revision, QPointer(this), m_urlDraft);
}

// Static, so nothing is reached through a panel that may have been deleted during the await; only
// the QPointers are checked, while the library is used unchecked, as the constructor's
// precondition allows.
QCoro::Task<void> PlaylistImportView::clearDraftOnSuccess(QCoro::Task<void> load, LibraryModel *library,
                                                          qint64 revision, QPointer<PlaylistImportView> view,
                                                          QPointer<TextBinding> urlDraft)
{
    co_await std::move(load);
    // The catalog says nothing else about success; after a failure the user corrects the same text.
    if (library->revision() == revision)
        co_return;
    if (urlDraft)
        urlDraft->setText(QString());
    if (view)
        view->setURLRevealed(false);
}

// A failure is reported through the catalog's error message, not by the panel; an empty pick does
// nothing.
void PlaylistImportView::handleFileImport(const FileImportResult &result)
{
    if (result.failed) {
        m_library.setErrorMessage(L10n::tr(QStringLiteral("Impossibile aprire il file selezionato.")));
        return;
    }
    if (result.urls.isEmpty())
        return;
    const qint64 revision = m_library.revision();
    clearDraftOnSuccess(PlaylistImportRequest::openFile(&m_library, result.urls.first(), QPointer<QWidget>(this)),
                        &m_library, revision, QPointer(this), m_urlDraft);
}

// With a store problem, updateControls leaves this button enabled only when starting over can cure
// it, so this branch opens that offer.
void PlaylistImportView::showImporter()
{
    // No file is asked for while the store cannot take it: the button leads to the store's remedy.
    if (m_library.storeProblem()) {
        m_library.presentStoreProblem();
        return;
    }
    // A second click while the dialog is up brings that dialog forward instead of stacking
    // another.
    if (m_fileDialog) {
        m_fileDialog->raise();
        m_fileDialog->activateWindow();
        return;
    }
    // Parented to the top-level window so window modality covers the whole window;
    // WA_DeleteOnClose deletes it after any answer, which nulls m_fileDialog and lets the next
    // click open a fresh one.
    auto *dialog = new QFileDialog(window(), L10n::tr(QStringLiteral("Importa file M3U / M3U8")));
    dialog->setObjectName(QString::fromLatin1(kFileDialogName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Playlists first, any file second: whether a file is a playlist is the reader's decision. The
    // patterns go to the desktop's own dialog (the portal's) and to Qt's alike; both cases of the
    // extension, since neither need compare without case.
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The downloads folder when it exists, otherwise home.
    dialog->setDirectory(QFileInfo(downloads).isDir() ? downloads : QDir::homePath());
    // Read on acceptance: Qt's own dialog announces local files only, the desktop's may give URLs.
    connect(dialog, &QFileDialog::accepted, this,
            [this, dialog] { handleFileImport(fileImportResult(dialog->selectedUrls())); });
    m_fileDialog = dialog;
    // open() returns at once; the answer arrives through accepted, and a rejected dialog imports
    // nothing.
    dialog->open();
}

// Rebuilt on each call so the all-files label follows the current language; retranslate reapplies
// it to an open dialog.
QStringList PlaylistImportView::nameFilters()
{
    return {QStringLiteral("M3U / M3U8 (*.m3u *.m3u8 *.M3U *.M3U8)"),
            L10n::tr(QStringLiteral("Tutti i file")) + QStringLiteral(" (*)")};
}

// Null when no dialog has been opened or the last one has closed and deleted itself.
QFileDialog *PlaylistImportView::fileDialog() const
{
    return m_fileDialog;
}

// The base class handles the event first; only a language change concerns the panel, whose strings
// all come from retranslate.
void PlaylistImportView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// No early return: the input ignores an unchanged value itself, and retranslate is harmless to
// repeat.
void PlaylistImportView::setURLRevealed(bool revealed)
{
    m_revealURL = revealed;
    m_input->setRevealed(revealed);
    retranslate();
}

// Busy turns the file button, the input and the load button off; a store problem that starting
// over can cure leaves them as they would be, an incurable one turns them off. The load button
// also needs a draft with more than white space: "  " leaves it off, though the draft is sent
// untrimmed. The reveal toggle is never touched here.
void PlaylistImportView::updateControls()
{
    const bool busy = m_library.isBusy();
    const bool hasDraft = m_urlDraft && !m_urlDraft->text().trimmed().isEmpty();
    // An unusable store takes no import: while a fresh store would cure it the buttons lead to that
    // offer, otherwise (a read-only folder) nothing here can help and they are off.
    const std::optional<StoreProblem> problem = m_library.storeProblem();
    const bool blocked = problem && !StoreRecovery::canStartOver(*problem);
    m_importButton->setEnabled(!busy && !blocked);
    m_input->setEnabled(!busy && !blocked);
    m_loadButton->setEnabled(!busy && !blocked && hasDraft);
}

// The toggle shows eye while concealed and eye.slash while revealed, with a matching label. An
// open file dialog is retitled and given translated filters too, so a language change while it is
// up reaches it.
void PlaylistImportView::retranslate()
{
    m_fileTitle->setText(L10n::tr(QStringLiteral("Da un file")));
    m_fileHint->setText(L10n::tr(QStringLiteral("Scegli una playlist M3U o M3U8 salvata in File.")));
    m_importButton->setText(L10n::tr(QStringLiteral("Importa file M3U / M3U8")));
    m_addressTitle->setText(L10n::tr(QStringLiteral("Da un indirizzo")));
    m_addressHint->setText(L10n::tr(QStringLiteral("Incolla l’URL della tua playlist per scaricarla e aggiornarla.")));
    m_loadButton->setText(L10n::tr(QStringLiteral("Carica da URL")));
    const QString toggleLabel =
        m_revealURL ? L10n::tr(QStringLiteral("Nascondi indirizzo")) : L10n::tr(QStringLiteral("Mostra indirizzo"));
    m_toggle->setIcon(m_revealURL ? Symbols::icon(QStringLiteral("eye.slash"), Theme::mint())
                                  : Symbols::icon(QStringLiteral("eye"), Theme::mint()));
    m_toggle->setAccessibleName(toggleLabel);
    m_toggle->setToolTip(toggleLabel);
    if (m_fileDialog) {
        m_fileDialog->setWindowTitle(L10n::tr(QStringLiteral("Importa file M3U / M3U8")));
        m_fileDialog->setNameFilters(nameFilters());
    }
}
