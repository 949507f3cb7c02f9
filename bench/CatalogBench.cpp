// The catalog screen with tens of thousands of categories: how long a filter keystroke and a kind
// switch take from the input event to the category grid painted again. The catalog is a real store
// imported through LibraryModel from a generated playlist; the screen runs on the offscreen platform.
#include "PrivateFolders.h"

#include "Library/LibraryModel.h"
#include "Look/Theme.h"
#include "Screens/Catalog/CatalogView.h"
#include "Screens/Catalog/CategoryGridView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTimeoutMs = 5000;
int followUps = 0;

// Counts the paints of the grid's viewport; the event loop returns only once a paint has ended.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// `categories` categories over the three kinds (60 % live, 25 % movie, 15 % series), two entries
// each, with titles in the shapes providers use: a country prefix, a topic, a number; one in eight
// has accented or non-Latin letters so the filter's folding takes its slow path too.
QByteArray playlist(int categories)
{
    static const char *const countries[] = {"IT", "UK", "FR", "DE", "ES", "PT", "NL", "TR", "AR", "US"};
    static const char *const topics[] = {"Sport",   "Calcio", "News",   "Cinema", "Bambini", "Musica",
                                         "Serie A", "Meteo",  "Natura", "Storia", "Cucina",  "Viaggi"};
    static const char *const marked[] = {"Cinéma", "Música", "Çocuk", "Ñoticias", "Привет", "أخبار", "Dünya", "Ärzte"};
    QByteArray out = "#EXTM3U\n";
    int stream = 0;
    for (int i = 0; i < categories; ++i) {
        const int share = i % 20;
        const char *kind = share < 12 ? "live" : share < 17 ? "movie" : "series";
        const QByteArray topic = i % 8 == 0 ? QByteArray(marked[(i / 8) % 8]) : QByteArray(topics[i % 12]);
        const QByteArray title =
            QByteArray(countries[(i / 12) % 10]) + " | " + topic + " " + QByteArray::number(i).rightJustified(5, '0');
        for (int entry = 0; entry < 2; ++entry) {
            out += "#EXTINF:-1 group-title=\"" + title + "\"," + title + " " + QByteArray::number(entry) + "\n";
            out += "http://provider.example.com/" + QByteArray(kind) + "/" + QByteArray::number(++stream) + ".ts\n";
        }
    }
    return out;
}

struct Figures
{
    std::vector<double> milliseconds;
    int missed = 0;

    void print(const char *label) const
    {
        if (milliseconds.empty()) {
            std::printf("%-44s no measurement (%d without a repaint)\n", label, missed);
            return;
        }
        std::vector<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](double share) {
            return sorted[std::min(sorted.size() - 1, std::size_t(share * double(sorted.size() - 1) + 0.5))];
        };
        std::printf("%-44s n=%3zu  median %6.2f ms  p95 %6.2f ms  max %6.2f ms%s\n", label, sorted.size(), at(0.5),
                    at(0.95), sorted.back(), missed ? "  (some without a repaint)" : "");
    }
};

// Sends `input`, then runs the event loop until the screen shows its outcome: the grid painted
// again when the input changed the cards, else the field or segment painted again. Follow-up paints
// (a layout settling late) are waited for and counted in. Answers the milliseconds, or a negative
// number when nothing painted in time.
template<typename Input>
double timeToRepaint(const CategoryGridView &grid, PaintCounter &gridPaints, PaintCounter &inputPaints, Input input,
                     Figures &unchangedCards)
{
    bool cardsChanged = false;
    const QMetaObject::Connection watch = QObject::connect(grid.model(), &QAbstractItemModel::modelReset, grid.model(),
                                                           [&cardsChanged] { cardsChanged = true; });
    QElapsedTimer clock;
    const int gridBefore = gridPaints.paints;
    const int inputBefore = inputPaints.paints;
    clock.start();
    input();
    const auto done = [&] {
        return cardsChanged ? gridPaints.paints != gridBefore : inputPaints.paints != inputBefore;
    };
    while (!done() && clock.elapsed() < kTimeoutMs)
        QCoreApplication::processEvents();
    QObject::disconnect(watch);
    if (!done())
        return -1;
    double elapsed = double(clock.nsecsElapsed()) / 1e6;
    for (int settled = 0; settled < 5; ++settled) {
        const int paints = gridPaints.paints + inputPaints.paints;
        QCoreApplication::processEvents();
        if (gridPaints.paints + inputPaints.paints == paints)
            break;
        ++followUps;
        elapsed = double(clock.nsecsElapsed()) / 1e6;
    }
    if (!cardsChanged) {
        unchangedCards.milliseconds.push_back(elapsed);
        return -2;
    }
    return elapsed;
}

void key(QWidget *target, int code, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void click(QWidget *target)
{
    const QPointF centre = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: tolvarind-bench-catalog [CATEGORIES [ROUNDS]]\n"
                 "       (defaults: 20000 categories, 10 rounds)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Private settings and data: the run reads no language choice and writes nothing of the user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tolvarind-bench-catalog-XXXXXX"));
    if (!home.isValid())
        return 1;
    usePrivateFolders(home);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quovana"));
    QCoreApplication::setApplicationName(QStringLiteral("TolvarindIPTV"));
    Theme::apply(app);

    const QStringList args = app.arguments().mid(1);
    bool ok = true;
    const int categories = args.size() > 0 ? args[0].toInt(&ok) : 20000;
    if (!ok || categories <= 0)
        return usage();
    const int rounds = args.size() > 1 ? args[1].toInt(&ok) : 10;
    if (!ok || rounds <= 0 || args.size() > 2)
        return usage();

    const QString playlistPath = home.filePath(QStringLiteral("categories.m3u"));
    {
        QFile file(playlistPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(playlist(categories)) < 0)
            return 1;
    }
    LibraryModel library(home.filePath(QStringLiteral("data")));
    QElapsedTimer importClock;
    importClock.start();
    QCoro::waitFor(library.importFile(QUrl::fromLocalFile(playlistPath)));
    if (library.errorMessage()) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(*library.errorMessage()));
        return 1;
    }
    std::printf("catalog: %lld entries, %lld categories, imported in %.1f s\n", library.snapshot().channelCount,
                qint64(library.snapshot().categories.size()), double(importClock.elapsed()) / 1000.0);

    QElapsedTimer firstShow;
    firstShow.start();
    CatalogView view(library);
    view.resize(1200, 900);
    view.show();
    auto *grid = view.findChild<CategoryGridView *>(QStringLiteral("categoryGrid"));
    auto *filter = view.findChild<QLineEdit *>(QStringLiteral("categoryFilter"));
    auto *live = view.findChild<QAbstractButton *>(QStringLiteral("mediaKindPicker_live"));
    auto *movie = view.findChild<QAbstractButton *>(QStringLiteral("mediaKindPicker_movie"));
    auto *series = view.findChild<QAbstractButton *>(QStringLiteral("mediaKindPicker_series"));
    if (!grid || !filter || !live || !movie || !series)
        return 1;
    PaintCounter gridPaints;
    PaintCounter fieldPaints;
    PaintCounter pickerPaints;
    grid->viewport()->installEventFilter(&gridPaints);
    filter->installEventFilter(&fieldPaints);
    for (QAbstractButton *segment : {live, movie, series})
        segment->installEventFilter(&pickerPaints);
    while (gridPaints.paints == 0 && firstShow.elapsed() < kTimeoutMs)
        QCoreApplication::processEvents();
    std::printf("screen built and first painted: %.1f ms (%d cards of the first kind, %d columns)\n",
                double(firstShow.nsecsElapsed()) / 1e6, grid->model()->rowCount(), grid->columnCount());

    // Typing narrows the list step by step; erasing widens it back to every card of the kind, the
    // largest grid there is. A keystroke that leaves the same cards repaints only the field.
    const QString typed = QStringLiteral("calcio");
    Figures narrowing;
    Figures widening;
    Figures accented;
    Figures switching;
    Figures unchanged;
    Figures unrecorded;
    const auto record = [](Figures &figures, double milliseconds) {
        if (milliseconds >= 0)
            figures.milliseconds.push_back(milliseconds);
        else if (milliseconds == -1)
            ++figures.missed;
    };
    const auto typeKey = [&](int code, const QString &text) {
        return timeToRepaint(
            *grid, gridPaints, fieldPaints, [&] { key(filter, code, text); }, unchanged);
    };
    for (int round = 0; round < rounds; ++round) {
        for (const QChar character : typed)
            record(narrowing, typeKey(Qt::Key_unknown, QString(character)));
        for (int i = 0; i < typed.size(); ++i)
            record(widening, typeKey(Qt::Key_Backspace, QString()));
        for (const QChar character : QStringLiteral("cine"))
            record(accented, typeKey(Qt::Key_unknown, QString(character)));
        for (int i = 0; i < 4; ++i)
            record(unrecorded, typeKey(Qt::Key_Backspace, QString()));
        for (QAbstractButton *segment : {movie, series, live}) {
            record(switching,
                   timeToRepaint(
                       *grid, gridPaints, pickerPaints, [&] { click(segment); }, unrecorded));
        }
    }

    std::printf("\n%d rounds, window 1200 x 900, %d follow-up paints in all\n", rounds, followUps);
    narrowing.print("keystroke narrowing the cards (\"calcio\")");
    widening.print("keystroke widening the cards (Backspace)");
    accented.print("keystroke \"cine\" (plain and accented titles)");
    unchanged.print("keystroke leaving the same cards");
    switching.print("kind switch (click on a segment)");
    return 0;
}
