// The interface's fonts for a language are the same whether the program starts in it or switches to
// it. The desktop's font configuration prefers a family for each language and answers for the
// language of the environment a program starts in; each case runs this same executable twice, once
// started in the language's environment and once switching to the language from another one.
#include "App/InterfaceLanguage.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Look/Theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QProcess>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr auto kStartVariable = "TOLVARIND_TEST_FONT_START";
constexpr auto kSwitchVariable = "TOLVARIND_TEST_FONT_SWITCH";

// The families that draw a title of the interface beside a Latin name, in the body's font.
QString drawnFamilies()
{
    const QString text = QStringLiteral("Tolvarind IPTV ") + L10n::tr(QStringLiteral("Impostazioni"));
    QTextLayout layout(text, Theme::font(Theme::TextStyle::Body));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns())
        families << run.rawFont().familyName();
    families.sort();
    return QFontInfo(QApplication::font()).family() + u'|' + families.join(u',');
}

// What the child prints for a start in `environment` with the interface in `start`, then in `switchTo`.
QString childFonts(const char *environment, const char *start, const char *switchTo)
{
    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("LANG"), QString::fromLatin1(environment));
    variables.remove(QStringLiteral("LC_ALL"));
    variables.remove(QStringLiteral("LC_CTYPE"));
    variables.remove(QStringLiteral("FC_LANG"));
    variables.insert(QString::fromLatin1(kStartVariable), QString::fromLatin1(start));
    variables.insert(QString::fromLatin1(kSwitchVariable), QString::fromLatin1(switchTo));
    child.setProcessEnvironment(variables);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=InterfaceFontChild.*")});
    if (!child.waitForFinished(60'000))
        return QStringLiteral("(the child did not finish)");
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(QStringLiteral("fonts: ")))
            return line.mid(7);
    }
    return QStringLiteral("(no answer) ") + output + QString::fromUtf8(child.readAllStandardError());
}

} // namespace

// The child's half: runs only when the parent below starts it.
TEST(InterfaceFontChild, PrintsTheFontsOfTheInterface)
{
    const QString start = qEnvironmentVariable(kStartVariable);
    if (start.isEmpty())
        GTEST_SKIP() << "started by InterfaceFontTest only";
    Theme::apply(*qApp);
    AppLanguage::shared().setSelection(start);
    InterfaceLanguage::follow(AppLanguage::shared());
    AppLanguage::shared().setSelection(qEnvironmentVariable(kSwitchVariable));
    std::printf("fonts: %s\n", qPrintable(drawnFamilies()));
    std::fflush(stdout);
}

TEST(InterfaceFontTest, ALanguageDrawsTheSameFontsWhetherTheProgramStartsInItOrSwitchesToIt)
{
    const struct
    {
        const char *language, *environment;
        const char *otherLanguage, *otherEnvironment;
    } cases[] = {
        {"ar", "ar_EG.UTF-8", "it", "it_IT.UTF-8"},
        {"it", "it_IT.UTF-8", "ar", "ar_EG.UTF-8"},
        {"zh-Hans", "zh_CN.UTF-8", "en", "en_US.UTF-8"},
        {"ko", "ko_KR.UTF-8", "ar", "ar_EG.UTF-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        const QString started = childFonts(c.environment, c.language, c.language);
        const QString switched = childFonts(c.otherEnvironment, c.otherLanguage, c.language);
        EXPECT_FALSE(started.startsWith(u'('));
        EXPECT_EQ(started.toStdString(), switched.toStdString());
    }
}
